/*
 * Converts strings between UTF-8 and the locale's character set through the Qt codec named after
 * that set. It passes them through unchanged when the locale is UTF-8 or plain C, or when Qt has
 * no codec for the set.
 */
#include "keelson/CodeConvert.h"

#include <langinfo.h>

#include <QTextCodec>

#include <cstring>

namespace keelson {

namespace {
bool localeIsUtf8()
{
    // A null codeset is treated as UTF-8 as well.
    const char* cs = nl_langinfo(CODESET);
    return !cs || std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0 ||
           std::strcmp(cs, "ANSI_X3.4-1968") == 0; // the plain C locale: treat bytes as UTF-8
}

QTextCodec* localCodec()
{
    return QTextCodec::codecForName(nl_langinfo(CODESET));
}
} // namespace

std::string UTF8ToLocal(const std::string& utf8)
{
    if (localeIsUtf8()) {
        return utf8;
    }
    QTextCodec* codec = localCodec();
    if (!codec) {
        return utf8;
    }
    // Decodes the UTF-8 into a QString, then encodes it with the local codec.
    const QByteArray out = codec->fromUnicode(QString::fromUtf8(utf8.data(), int(utf8.size())));
    return std::string(out.constData(), size_t(out.size()));
}

std::string LocalToUTF8(const std::string& local)
{
    if (localeIsUtf8()) {
        return local;
    }
    QTextCodec* codec = localCodec();
    if (!codec) {
        return local;
    }
    const QByteArray out = codec->toUnicode(local.data(), int(local.size())).toUtf8();
    return std::string(out.constData(), size_t(out.size()));
}

} // namespace keelson
