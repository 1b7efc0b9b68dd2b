// SPDX-License-Identifier: GPL-3.0-or-later
#include "cexcel.h"

#include "xlsworkbook.h"

// Opens a workbook file, passes sheets and cells on to it, and writes it back under the name it
// was opened with. Calls that add sheets or cells do nothing while no workbook is open, so a
// failed open shows only in error() and in CloseExcel().
CEXCEL::CEXCEL() = default;
CEXCEL::~CEXCEL() = default;

void CEXCEL::OpenExcel(const QString &Filename, bool MakeVisible)
{
    Q_UNUSED(MakeVisible);
    m_error = {};
    auto book = std::make_unique<XlsWorkbook>();
    if (!book->load(Filename)) {
        m_error = book->error();
        // A failed open also lets go of a workbook opened before.
        m_xl.reset();
        return;
    }
    m_xl = std::move(book);
    m_fileName = Filename;
}

bool CEXCEL::CloseExcel(bool SaveWorkBooks)
{
    if (!m_xl) {
        m_error = {ExportError::NoWorkbook, QStringLiteral("No workbook is open")};
        return false;
    }
    bool ok = true;
    if (SaveWorkBooks && !m_xl->save(m_fileName)) {
        m_error = m_xl->error();
        ok = false;
    }
    m_xl.reset();
    return ok;
}

void CEXCEL::WriteToCell(QStringView pValue, int SheetNumber, QStringView Column, int row)
{
    if (m_xl)
        (void)m_xl->setText(SheetNumber - 1, row - 1, columnIndex(Column), pValue);
}

void CEXCEL::AddShet(const QString &sNAME)
{
    if (m_xl)
        (void)m_xl->addSheet(sNAME);
}

int CEXCEL::columnIndex(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 2)
        return -1;
    int n = 0;
    for (QChar c : letters) {
        // Letters of ASCII directly: this runs for every cell.
        const char16_t u = c.unicode() >= u'a' && c.unicode() <= u'z' ? char16_t(c.unicode() - 32)
            : c.unicode() < 128                                       ? c.unicode()
                                                                      : c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        // Base 26 with digits from 1: "IV" is 9 * 26 + 22 = 256, so index 255, the last allowed;
        // "IW" gives 256 and is refused.
        n = n * 26 + (u - u'A' + 1);
    }
    return n - 1 < 256 ? n - 1 : -1;
}
