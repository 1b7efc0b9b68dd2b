// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <memory>

// Characters put together for texts that are read as views and then
// dropped, such as the cell texts of a grid row: an append costs a copy and
// little more (QString checks for sharing and aliasing on every one), and
// the buffer is kept from one use to the next.
class TextBuffer
{
public:
    void clear() { m_size = 0; }
    qsizetype size() const { return m_size; }
    QStringView view() const { return QStringView(m_chars.get(), m_size); }
    // An empty buffer gives a null string.
    QString toString() const { return m_size == 0 ? QString() : view().toString(); }

    void append(QStringView text)
    {
        const qsizetype n = text.size();
        if (m_size + n > m_capacity)
            grow(n);
        std::copy_n(text.utf16(), n, m_chars.get() + m_size);
        m_size += n;
    }
    void append(char16_t c)
    {
        if (m_size == m_capacity)
            grow(1);
        m_chars[m_size++] = c;
    }

private:
    void grow(qsizetype more)
    {
        const qsizetype capacity = std::max<qsizetype>({128, 2 * m_capacity, m_size + more});
        auto chars = std::make_unique_for_overwrite<char16_t[]>(std::size_t(capacity));
        std::copy_n(m_chars.get(), m_size, chars.get());
        m_chars = std::move(chars);
        m_capacity = capacity;
    }

    std::unique_ptr<char16_t[]> m_chars;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};
