#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <map>

// The Windows code page a font's \fcharset stands for; 0 when the charset
// means "the document's default code page".
int codepageForCharset(int charset);

// Decodes bytes in Windows code pages, keeping one decoder per code page.
class RtfDecoders {
public:
    QString decode(int codepage, QByteArrayView bytes);

private:
    std::map<int, QStringDecoder> m_decoders;
};
