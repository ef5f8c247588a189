#pragma once

#include <array>
#include <cstddef>

// A 32-byte secret that wipes itself when it goes out of scope. It moves but
// never copies, so the bytes live in one place at a time.
class SecretKey {
public:
    static constexpr std::size_t kSize = 32;

    SecretKey() = default;
    ~SecretKey();
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;

    // A key of fresh random bytes.
    static SecretKey random();

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    static constexpr std::size_t size() { return kSize; }

private:
    std::array<unsigned char, kSize> m_bytes{};
};
