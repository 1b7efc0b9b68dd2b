// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shownreading.h"

#include <QUuid>

#include <mutex>
#include <vector>

// Readings on their way from the thread that logs them to publishing's
// thread. The logging side only appends under a short lock; the other side
// takes everything queued at once, so a burst costs one wake-up.
class ReadingQueue
{
public:
    struct Item
    {
        QUuid session; // the session the reading belongs to
        ShownReading reading;
    };

    // Returns true when the queue was empty: the reader needs waking.
    bool push(Item item)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        return m_items.size() == 1;
    }

    // Everything queued, in order; `into` is emptied first.
    void takeAll(std::vector<Item> &into)
    {
        into.clear();
        std::lock_guard lock(m_mutex);
        into.swap(m_items);
    }

private:
    std::mutex m_mutex;
    std::vector<Item> m_items;
};
