#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace trv::xls {

// One string of the shared string table. Rich-text runs and phonetic data
// of strings read from a file are kept byte for byte.
struct SharedString {
    QString text;
    QByteArray runs;     // 4 bytes per formatting run
    QByteArray phonetic; // the phonetic block (ExtRst)
};

// The workbook's shared string table (SST) and its index (EXTSST).
class SharedStrings {
public:
    // Reads the table from the data of an SST record and of the CONTINUE
    // records after it. Throws AppError (XlsErr::NotExpectedFormat) when the
    // data ends inside a string; `what` names the file.
    static SharedStrings parse(const QList<QByteArray> &parts, const QString &what);

    // The index of the text, added when the table has no plain string equal
    // to it. Counts one more reference from a cell.
    quint32 add(const QString &text);

    qsizetype size() const { return m_strings.size(); }
    const SharedString &at(qsizetype i) const { return m_strings.at(i); }
    quint32 totalReferences() const { return m_total; }

    // The SST record with its CONTINUE records, then the EXTSST record, for
    // a stream where the SST record starts at `streamPos`. A string's header
    // and first character always share a record; a character run carried on
    // into the next record starts it with a fresh flags byte; formatting runs
    // and surrogate pairs are never split.
    QByteArray records(quint32 streamPos) const;

private:
    QList<SharedString> m_strings;
    QHash<QString, quint32> m_plain; // plain strings by text
    quint32 m_total = 0;
};

} // namespace trv::xls
