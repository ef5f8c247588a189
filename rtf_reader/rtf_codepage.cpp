/*
 * Maps RTF font charsets to Windows code pages, and code pages to Qt encoding names. RtfDecoders
 * decodes byte runs with one stateless QStringDecoder per code page, built on first use and then
 * reused. For example, charset 204 gives code page 1251, which is decoded as "windows-1251".
 */
#include "rtf_reader/rtf_codepage.h"

namespace {

QByteArray encodingName(int codepage) {
    switch (codepage) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 866:
        return "IBM866";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "EUC-KR";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 20866:
        return "KOI8-R";
    case 65001:
        return "UTF-8";
    default:
        // Every other code page takes the windows- form, so 1250 becomes "windows-1250".
        return "windows-" + QByteArray::number(codepage);
    }
}

} // namespace

int codepageForCharset(int charset) {
    switch (charset) {
    case 0: // ANSI
    case 2: // Symbol: its glyph codes are read as Latin text
        return 1252;
    case 77: // Mac Roman
        return 10000;
    case 128: // Shift JIS
        return 932;
    case 129: // Hangul
        return 949;
    case 134: // GB 2312
        return 936;
    case 136: // Big5
        return 950;
    case 161: // Greek
        return 1253;
    case 162: // Turkish
        return 1254;
    case 163: // Vietnamese
        return 1258;
    case 177: // Hebrew
        return 1255;
    case 178: // Arabic
        return 1256;
    case 186: // Baltic
        return 1257;
    case 204: // Cyrillic
        return 1251;
    case 222: // Thai
        return 874;
    case 238: // Eastern European
        return 1250;
    case 255: // OEM
        return 437;
    default: // 1 (default) and anything unknown
        return 0;
    }
}

QString RtfDecoders::decode(int codepage, QByteArrayView bytes) {
    auto it = m_decoders.find(codepage);
    if (it == m_decoders.end()) {
        // Stateless: no partial multibyte sequence is carried from one call to the next.
        QStringDecoder decoder(encodingName(codepage).constData(),
                               QStringConverter::Flag::Stateless);
        // A name Qt cannot decode falls back to windows-1252. That decoder is stored under the
        // requested code page, so the failed lookup is not repeated.
        if (!decoder.isValid())
            decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
        it = m_decoders.emplace(codepage, std::move(decoder)).first;
    }
    return it->second.decode(bytes);
}
