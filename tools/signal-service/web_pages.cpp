/*
 * Builds the service's fixed HTML pages as complete strings. page() wraps a title and a body in a
 * minimal UTF-8 document and uses the same title both in the head and as the visible heading.
 */
#include "web_pages.h"

namespace {

// Title and content are inserted verbatim, so content can carry markup such as the links below.
std::string page(const std::string& title, const std::string& content) {
    return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body><h1>" + title + "</h1>\n" + content + "\n</body></html>\n";
}

} // namespace

std::string startPage() {
    // The start page links to /stat.php, the subscription page, and the subscription page links
    // back to "/".
    return page("Halvecor — торговые сигналы",
                "<p>Добро пожаловать в службу торговых сигналов Halvecor.</p>\n"
                "<p>Чтобы получать сигналы, пополните баланс и оформите подписку на свой "
                "торговый счёт. Для пополнения баланса обратитесь к администратору службы.</p>\n"
                "<p><a href=\"/stat.php\">Оформить подписку</a></p>");
}

std::string subscriptionPage() {
    return page("Подписка на сигналы",
                "<p>Подписка оформляется на один торговый счёт. Сигналы приходят, пока "
                "баланс положителен.</p>\n"
                "<p>Сообщите администратору службы свой логин и номер торгового счёта.</p>\n"
                "<p><a href=\"/\">На главную</a></p>");
}

std::string endpointPage() {
    return page("Служба сигналов Halvecor",
                "<p>Здесь принимаются SOAP-запросы программы Halvecor (методом POST).</p>");
}
