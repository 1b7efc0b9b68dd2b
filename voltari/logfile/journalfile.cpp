// SPDX-License-Identifier: GPL-3.0-or-later
#include "journalfile.h"

#include <unistd.h>

// Closes the descriptor if one is held; repeated calls do nothing.
void JournalFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
