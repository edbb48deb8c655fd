/*
 * Converts between code page 950 and Unicode through iconv, keeping one cached converter per
 * direction and thread. Converter::convert runs iconv over the whole input and grows the output on
 * E2BIG. On an unconvertible or cut-off sequence it writes a replacement and skips that sequence,
 * whose length comes from a function for each direction. IsValidUtf8 checks strict UTF-8, so
 * DecodeUtf8OrCp950 can choose which encoding a file's bytes are in.
 */
#include "base/Cp950.h"

#include <cerrno>
#include <iconv.h>

namespace trv {
namespace {

// One converter per direction and thread: opening iconv is far dearer than
// converting a line.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        // iconv_open signals failure with (iconv_t)-1, so only a real descriptor is closed.
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts in whole; on an input sequence the target lacks (or that is
    // malformed) appends `replacement` and skips `skip(sequence)` bytes.
    template <typename Skip>
    QByteArray convert(const QByteArray &input, const QByteArray &replacement, Skip skip)
    {
        QByteArray out;
        if (input.isEmpty() || !valid())
            return out;
        // Resets the shift state, so state left by an earlier call on this thread does not carry
        // over.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // A first guess at the output size; the E2BIG branch doubles it when the converted text
        // needs more.
        out.resize(input.size() * 2 + 16);
        char *in = const_cast<char *>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        char *dst = out.data();
        size_t outLeft = static_cast<size_t>(out.size());
        while (inLeft > 0) {
            size_t r = iconv(m_cd, &in, &inLeft, &dst, &outLeft);
            // Once all input is taken, iconv returns a count rather than -1, and the loop ends.
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                // The written length is kept because resize may move the buffer, so dst must be
                // rebuilt from the new data pointer.
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = static_cast<size_t>(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL: one unconvertible or cut-off sequence.
            if (outLeft < static_cast<size_t>(replacement.size()) + 1) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2 + replacement.size());
                dst = out.data() + used;
                outLeft = static_cast<size_t>(out.size() - used);
            }
            memcpy(dst, replacement.constData(), static_cast<size_t>(replacement.size()));
            dst += replacement.size();
            outLeft -= static_cast<size_t>(replacement.size());
            // Skips at least one byte, so the loop always advances. For example, lead byte 0x81
            // with more input skips 2 bytes, and with only itself left skips 1.
            size_t n = skip(reinterpret_cast<const unsigned char *>(in), inLeft);
            in += n;
            inLeft -= n;
            // Clears the state the failed sequence left before converting resumes.
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // Trims the unused slack, leaving exactly the bytes written.
        out.resize(dst - out.data());
        return out;
    }

private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts at p (1 for a stray byte).
size_t Utf8SequenceLength(const unsigned char *p, size_t left)
{
    size_t n = 1;
    if (p[0] >= 0xF0)
        n = 4;
    else if (p[0] >= 0xE0)
        n = 3;
    else if (p[0] >= 0xC0)
        n = 2;
    // Clamped to what is left: a cut-off lead 0xE4 with two bytes remaining skips 2, not 3.
    return n <= left ? n : left;
}

// A Big5 lead byte takes its trail byte with it; anything else is one byte.
size_t Cp950SequenceLength(const unsigned char *p, size_t left)
{
    return (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2) ? 2 : 1;
}

} // namespace

QByteArray EncodeCp950(const QString &text)
{
    // thread_local gives each thread its own descriptor, since an iconv_t carries conversion
    // state.
    thread_local Converter cv("CP950", "UTF-8");
    return cv.convert(text.toUtf8(), QByteArrayLiteral("?"), Utf8SequenceLength);
}

QString DecodeCp950(const QByteArray &bytes)
{
    thread_local Converter cv("UTF-8", "CP950");
    return QString::fromUtf8(cv.convert(bytes, QByteArrayLiteral("\xEF\xBF\xBD"), Cp950SequenceLength));
}

bool IsValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int more = 0;
        uint cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text. A two-byte lead at i = n-1 (more =
        // 1) fails here.
        if (i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            // Builds the code point, for example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Over-long forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += more + 1;
    }
    return true;
}

QString DecodeUtf8OrCp950(const QByteArray &bytes)
{
    // A byte-order mark settles the encoding as UTF-8 and is dropped from the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    // Anything else, including text mixing both encodings, is read as code page 950.
    return DecodeCp950(bytes);
}

} // namespace trv
