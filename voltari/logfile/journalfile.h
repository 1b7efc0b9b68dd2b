// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <utility>

// An open journal file and the lock that marks it as in use. The lock is
// an flock on the file itself: the kernel drops it when the process ends
// however it ends, so a journal whose lock can be taken belongs to no
// running instance.
class JournalFile
{
public:
    JournalFile() = default;
    JournalFile(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    ~JournalFile() { close(); }
    JournalFile(JournalFile &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_path(std::move(other.m_path))
    {
    }
    JournalFile &operator=(JournalFile &&other) noexcept
    {
        if (this != &other) {
            close();
            m_fd = std::exchange(other.m_fd, -1);
            m_path = std::move(other.m_path);
        }
        return *this;
    }

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    // Hands the descriptor over; the caller closes it.
    int release() { return std::exchange(m_fd, -1); }
    void close();

private:
    int m_fd = -1;
    QString m_path;
};
