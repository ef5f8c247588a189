#include "service/connection_pool.h"

#include <curl/curl.h>

#include <new>

namespace halvecor {

namespace {

struct Pool {
    CURLSH* share = curl_share_init();

    Pool() {
        if (!share)
            throw std::bad_alloc();
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // Closes the idle connections; refused (and left to the exit) while a
    // transfer handle still holds the pool.
    ~Pool() { curl_share_cleanup(share); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
};

} // namespace

CURLSH* sharedConnections() {
    static Pool pool;
    return pool.share;
}

} // namespace halvecor
