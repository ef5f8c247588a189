#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// The value of one hex digit, or -1 when it is none.
int rtfHexValue(char c);

// Splits RTF bytes into tokens. Each call to next() consumes at least one
// byte, so a whole document is read in linear time whatever it holds.
struct RtfToken {
    enum Kind {
        End,        // no more input
        GroupStart, // {
        GroupEnd,   // }
        Word,       // \name or \nameN
        Symbol,     // \ followed by one non-letter: \* \~ \- \_ \| \:
        HexByte,    // \'hh
        Text,       // a run of plain bytes, line ends left out
        Binary,     // the N bytes after \binN
    };

    Kind kind = End;
    QByteArrayView name; // Word: its letters (empty when overlong), Text/Binary: the bytes
    bool hasParam = false;
    int32_t param = 0; // Word: its number, clamped to 32 bits
    char symbol = 0;   // Symbol: the character after the backslash
    uint8_t byte = 0;  // HexByte: its value
};

class RtfTokenizer {
public:
    // Control words longer than this are malformed; they are read and dropped.
    static constexpr int kMaxWordLength = 32;

    explicit RtfTokenizer(QByteArrayView data)
        : m_data(data) {}

    RtfToken next();
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    RtfToken readControl();
    RtfToken readText();

    QByteArrayView m_data;
    qsizetype m_pos = 0;
};
