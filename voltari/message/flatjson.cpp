// SPDX-License-Identifier: GPL-3.0-or-later
#include "flatjson.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

// Parses one JSON object of plain values in a single pass without copying: keys and strings are
// kept as views into the caller's buffer, which must outlive the use of value() and text(). Cursor
// moves forward through the bytes and checks them; a failed string() or number() may leave it in
// mid-token, so parse() gives up at once. Members counted before a refusal stay counted, so look
// values up only after parse() returned true. text() decodes escapes later and relies on the
// checks Cursor made.
class Cursor
{
public:
    explicit Cursor(QByteArrayView json)
        : m_p(json.data())
        , m_end(json.data() + json.size())
    {
    }

    bool atEnd() const { return m_p == m_end; }
    // The null returned at the end starts no value, so parse() refuses a text that stops where a
    // value should be.
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    const char *position() const { return m_p; }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool take(char c)
    {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    // What follows the word is not checked: "truex" passes here and is refused by parse(), which
    // expects a comma or a closing brace next.
    bool takeWord(const char *word)
    {
        const auto n = std::strlen(word);
        if (std::size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
            return false;
        m_p += n;
        return true;
    }

    // After the opening quote: the string's bytes up to the closing one.
    bool string(QByteArrayView &raw, bool &escaped)
    {
        const char *start = m_p;
        escaped = false;
        while (m_p < m_end) {
            const auto c = std::uint8_t(*m_p);
            if (c == '"') {
                raw = QByteArrayView(start, m_p - start);
                ++m_p;
                return true;
            }
            // JSON allows these control characters in a string only in escaped form.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (!escape())
                    return false;
            } else if (c >= 0x80) {
                if (!utf8())
                    return false;
            } else {
                ++m_p;
            }
        }
        return false;
    }

    bool number(double &value)
    {
        // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        const char *start = m_p;
        take('-');
        // A leading zero ends the integer part: for 01 the cursor stops before the 1, which
        // parse() then refuses.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        bool whole = true;
        if (take('.')) {
            whole = false;
            if (!digits())
                return false;
        }
        if (take('e') || take('E')) {
            whole = false;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        if (whole) {
            // As a full parser keeps it: an integer where one fits, so "-0"
            // is 0 and a long one rounds once.
            std::int64_t n = 0;
            const auto [end, ec] = std::from_chars(start, m_p, n);
            // 9223372036854775808 is one above the int64 maximum, so from_chars reports a range
            // error and the text is converted as a double below.
            if (ec == std::errc() && end == m_p) {
                value = double(n);
                return true;
            }
        }
        const auto [end, ec] = std::from_chars(start, m_p, value);
        // 1e999 fits the grammar but not a double, so it is refused here.
        return ec == std::errc() && end == m_p;
    }

private:
    bool digits()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool escape()
    {
        ++m_p; // the backslash
        if (m_p >= m_end)
            return false;
        const char c = *m_p++;
        // strchr also finds the terminating null of its list, so a null byte has to be ruled out
        // separately.
        if (std::strchr("\"\\/bfnrt", c) && c != '\0')
            return true;
        if (c != 'u' || m_end - m_p < 4)
            return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *m_p++;
            // Each digit moves the earlier ones up four bits: 00e9 goes through 0, 0, 0xe and ends
            // as 0xe9.
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= unsigned(h - 'A' + 10);
            else
                return false;
        }
        // Pairs and lone halves are left to the full parser.
        return code < 0xd800 || code > 0xdfff;
    }

    // One well-formed UTF-8 sequence, no overlong form, no surrogate.
    bool utf8()
    {
        const auto *p = reinterpret_cast<const std::uint8_t *>(m_p);
        const auto left = m_end - m_p;
        const std::uint8_t c = p[0];
        int length = 0;
        std::uint32_t code = 0;
        // 0xc0 and 0xc1 could start only overlong forms, and 0x80 to 0xbf are continuation bytes,
        // so none of them may lead.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (left < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        // e0 80 80 decodes to 0, below 0x800, the smallest value that needs three bytes. f4 90 80
        // 80 decodes to 0x110000, past the last code point.
        if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff)))
            || (length == 4 && (code < 0x10000 || code > 0x10ffff)))
            return false;
        m_p += length;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

} // namespace

bool FlatJson::parse(QByteArrayView json)
{
    m_count = 0;
    Cursor in(json);
    in.skipSpace();
    if (!in.take('{'))
        return false;
    in.skipSpace();
    if (!in.take('}')) {
        for (;;) {
            // Also reached after a comma, so a trailing comma is refused: the brace is not a
            // quote. The limit is tested before a further member is read, so exactly MaxMembers
            // are accepted.
            if (m_count == MaxMembers || !in.take('"'))
                return false;
            Member &member = m_members[std::size_t(m_count)];
            bool escaped = false;
            // Keys with escapes are refused, so comparing raw bytes is enough for the duplicate
            // check and for value().
            if (!in.string(member.key, escaped) || escaped)
                return false;
            for (int i = 0; i < m_count; ++i) {
                if (m_members[std::size_t(i)].key == member.key)
                    return false;
            }
            in.skipSpace();
            if (!in.take(':'))
                return false;
            in.skipSpace();
            Value &v = member.value;
            // The slot may hold a member of an earlier parse, whose number or escaped flag must
            // not show through.
            v = Value {};
            const char c = in.peek();
            if (c == '"') {
                in.take('"');
                v.kind = Kind::String;
                if (!in.string(v.raw, v.escaped))
                    return false;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                v.kind = Kind::Number;
                if (!in.number(v.number))
                    return false;
            } else if (in.takeWord("true")) {
                v.kind = Kind::True;
            } else if (in.takeWord("false")) {
                v.kind = Kind::False;
            } else if (in.takeWord("null")) {
                v.kind = Kind::Null;
            } else {
                // An opening brace or bracket lands here too, which keeps the object flat.
                return false;
            }
            // Counted once its value is complete, so the duplicate loop above compares a key with
            // earlier members only.
            ++m_count;
            in.skipSpace();
            if (in.take('}'))
                break;
            if (!in.take(','))
                return false;
            in.skipSpace();
        }
    }
    in.skipSpace();
    return in.atEnd();
}

FlatJson::Value FlatJson::value(QLatin1StringView key) const
{
    const QByteArrayView wanted(key.data(), key.size());
    for (int i = 0; i < m_count; ++i) {
        if (m_members[std::size_t(i)].key == wanted)
            return m_members[std::size_t(i)].value;
    }
    return {};
}

QString FlatJson::text(const Value &value)
{
    if (!value.escaped)
        return QString::fromUtf8(value.raw);
    QByteArray bytes;
    bytes.reserve(value.raw.size());
    QString out;
    auto flush = [&] {
        out += QString::fromUtf8(bytes);
        bytes.clear();
    };
    const char *p = value.raw.data();
    const char *end = p + value.raw.size();
    while (p < end) {
        if (*p != '\\') {
            bytes += *p++;
            continue;
        }
        ++p;
        const char c = *p++;
        switch (c) {
        case 'b':
            bytes += '\b';
            break;
        case 'f':
            bytes += '\f';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'u': {
            bool ok = false;
            // escape() has already checked for four hex digits, so ok needs no test and p stays
            // within the string.
            const auto code = char16_t(QByteArrayView(p, 4).toUShort(&ok, 16));
            p += 4;
            flush();
            out += QChar(code);
            break;
        }
        default: // " \ /
            bytes += c;
            break;
        }
    }
    flush();
    return out;
}
