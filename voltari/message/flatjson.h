// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <array>

// A JSON object whose members are all strings, numbers, true, false or
// null, read in place without building a document: a reading's message,
// thousands of times a second. It reads only what it is sure a full JSON
// parser reads the same way; anything else (a nested value, a duplicate or
// escaped key, a \u escape of a surrogate, a number out of range, too many
// members) makes parse() say false, and the caller asks a full parser.
class FlatJson
{
public:
    static constexpr int MaxMembers = 32;

    enum class Kind { Missing, String, Number, True, False, Null };

    struct Value
    {
        Kind kind = Kind::Missing;
        QByteArrayView raw; // String: the bytes between the quotes, escapes as written
        bool escaped = false; // String: `raw` holds a backslash
        double number = 0; // Number
    };

    // False when `json` is not such an object, or not for certain.
    bool parse(QByteArrayView json);
    Value value(QLatin1StringView key) const;
    static QString text(const Value &value);

private:
    struct Member
    {
        QByteArrayView key;
        Value value;
    };

    std::array<Member, MaxMembers> m_members;
    int m_count = 0;
};
