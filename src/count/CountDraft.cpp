/*
 * Keeps a crash journal of unsaved stock-count edits and reads it back for restoring. A draft file
 * starts with one tab-separated header line (magic, version, count and opening dates, escaped
 * category), followed by record groups. Each group is a G line giving sequence, UTC time, change
 * count and body size, then the change lines, then an E line with a CRC-32 of head and body.
 * CountDraftJournal holds the file under an exclusive flock, appends whole groups, cuts off a
 * broken tail and compacts large files. ReadCountDraft parses a file and folds its changes into
 * last values and a shortened replay, which RestoreCountDraft applies to the grid.
 */
#include "count/CountDraft.h"

#include "base/WholeFile.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trv {
namespace {

// This must be the first tab field of the header line; a file with any other first field is
// treated as not a draft.
const QByteArray kMagic = QByteArrayLiteral("TRV518 count draft");
// For example, a 60-byte UTF-8 category gives 120 hex digits, which is over 96. The name then
// keeps the first 63 digits, a dash, and 32 hex digits of its SHA-256.
constexpr qsizetype kCategoryHexLimit = 96;  // longer categories are cut and hashed
// This is 4 MiB. Compaction also requires more than twice as many records as the replay keeps.
constexpr qint64 kCompactBytes = 4 << 20;    // a journal past this is compacted on open

// Gives the path in the file system's byte encoding, for the POSIX calls below.
QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Gives the path as shown in messages, cleaned and with native separators.
QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// This date form is used both in the header and in messages; HeaderDate parses the same form back.
QString DateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}

// An empty category gets a fixed display text in messages rather than a blank; the file name uses
// all for it.
QString CategoryText(const QString &category)
{
    return category.isEmpty() ? QStringLiteral("全部") : category;
}

// --- CRC-32 (the zlib polynomial) ---------------------------------------------

const std::array<quint32, 256> &CrcTable()
{
    // The table is built once, on first use. Each entry is the reflected CRC of one byte value,
    // produced by eight shift-and-xor steps with the polynomial 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

quint32 Crc32(const char *data, qsizetype size)
{
    const auto &t = CrcTable();
    // The register starts at all ones and is inverted at the end, so an empty input gives 0.
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = t[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// --- Escaping -----------------------------------------------------------------

bool NeedsEscape(const QString &s)
{
    // Returns true for a control character, DEL, a backslash or an unpaired surrogate. A high
    // surrogate followed by a low one is a valid pair and is skipped, so most text takes the plain
    // UTF-8 path.
    const qsizetype n = s.size();
    const QChar *p = s.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0x20 || c == u'\\' || c == 0x7F)
            return true;
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
                ++i;
                continue;
            }
            return true;
        }
    }
    return false;
}

void AppendEscaped(QByteArray &out, const QString &s)
{
    if (!NeedsEscape(s)) {
        out += s.toUtf8();
        return;
    }
    QString e;
    e.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        switch (c) {
        case u'\\': e += QStringLiteral("\\\\"); continue;
        case u'\t': e += QStringLiteral("\\t"); continue;
        case u'\n': e += QStringLiteral("\\n"); continue;
        case u'\r': e += QStringLiteral("\\r"); continue;
        default: break;
        }
        // Other control characters and DEL become \x and two lower-case hex digits; for example,
        // 0x1B is written as \x1b.
        if (c < 0x20 || c == 0x7F) {
            e += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, u'0');
        } else if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
                e += s[i];
                e += s[++i];
            } else {
                e += QStringLiteral("\\u") + QString::number(c, 16).rightJustified(4, u'0');
            }
        } else {
            e += s[i];
        }
    }
    out += e.toUtf8();
}

// Gives the value of one hex digit of either case, or -1 for any other byte.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of an escaped field; false when an escape is malformed.
bool Unescape(QByteArrayView field, QString &out)
{
    // A field with no backslash holds no escape and is plain UTF-8.
    if (!field.contains('\\')) {
        out = QString::fromUtf8(field);
        return true;
    }
    out.clear();
    qsizetype start = 0;
    const qsizetype n = field.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (field[i] != '\\')
            continue;
        out += QString::fromUtf8(field.sliced(start, i - start));
        // A backslash as the last byte has nothing to escape, so the field is malformed.
        if (i + 1 >= n)
            return false;
        const char k = field[i + 1];
        int width = 0;
        switch (k) {
        case '\\': out += u'\\'; break;
        case 't': out += u'\t'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 'x': width = 2; break;
        case 'u': width = 4; break;
        default: return false;
        }
        if (width) {
            // Too few bytes left for the digits is malformed; for example, \x4 at the end of a
            // field.
            if (i + 2 + width > n)
                return false;
            int v = 0;
            for (int d = 0; d < width; ++d) {
                const int h = HexDigit(field[i + 2 + d]);
                if (h < 0)
                    return false;
                v = v * 16 + h;
            }
            out += QChar(char16_t(v));
            i += width;
        }
        // Together with i += width, this moves past the whole escape, so the next plain slice
        // starts right after it.
        ++i;
        start = i + 1;
    }
    out += QString::fromUtf8(field.sliced(start));
    return true;
}

// --- Reading ------------------------------------------------------------------

bool ReadInt(QByteArrayView text, qint64 &value)
{
    // Accepts only plain decimal digits, at most 18 of them, so the value fits in qint64 without
    // overflow. A sign, a blank or an empty field fails.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// Reads the date after the given label in yyyy/MM/dd form. The date is invalid when the label is
// missing or the text does not parse.
QDate HeaderDate(QByteArrayView field, const char *label)
{
    const QByteArrayView prefix(label);
    if (!field.startsWith(prefix))
        return {};
    return QDate::fromString(QString::fromLatin1(field.sliced(prefix.size())), QStringLiteral("yyyy/MM/dd"));
}

// Splits on every tab, so n tabs give n + 1 parts; an empty line gives one empty part.
QList<QByteArrayView> SplitTabs(QByteArrayView line)
{
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', start);
        if (tab < 0) {
            parts.append(line.sliced(start));
            return parts;
        }
        parts.append(line.sliced(start, tab - start));
        start = tab + 1;
    }
}

// A refused draft keeps its path, key and counts but loses everything a restore uses, so nothing
// from it can be applied.
CountDraft Refused(CountDraft d, DraftStatus status, const QString &message)
{
    d.status = status;
    d.message = message;
    d.lastValues.clear();
    d.replay.clear();
    d.lastChange = {};
    return d;
}

QString NotADraftText(const QString &path)
{
    return QStringLiteral("盤點草稿 %1 不是這個程式的盤點草稿或已經損壞，不能還原。").arg(Shown(path));
}

// One record group from `pos`: its changes appended to `out` and the end of
// the group returned; -1 when the group is cut or damaged, -2 when it is
// whole (its check sum holds) but holds what no draft holds.
qsizetype ReadGroup(const QByteArray &data, qsizetype pos, std::vector<DraftChange> &out, qint64 &seq)
{
    const qsizetype headEnd = data.indexOf('\n', pos);
    if (headEnd < 0)
        return -1;
    const QList<QByteArrayView> head = SplitTabs(QByteArrayView(data).sliced(pos, headEnd - pos));
    qint64 count = 0, bytes = 0;
    // The head must be exactly G, sequence, time, change count and body byte count. Anything else
    // is taken as a cut write, not as a foreign file.
    if (head.size() != 5 || head[0] != "G" || !ReadInt(head[1], seq) || !ReadInt(head[3], count)
        || !ReadInt(head[4], bytes))
        return -1;
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(head[2]), Qt::ISODateWithMs);
    const qsizetype bodyStart = headEnd + 1;
    // The stated body must fit in what is left of the data; otherwise the group was cut off by the
    // end of the file.
    if (bytes > data.size() - bodyStart)
        return -1;
    const qsizetype bodyEnd = bodyStart + bytes;
    const qsizetype endEnd = data.indexOf('\n', bodyEnd);
    if (endEnd < 0)
        return -1;
    const QList<QByteArrayView> end = SplitTabs(QByteArrayView(data).sliced(bodyEnd, endEnd - bodyEnd));
    // The E line must repeat the head's sequence text byte for byte and carry exactly 8 hex
    // digits.
    if (end.size() != 3 || end[0] != "E" || end[1] != head[1] || end[2].size() != 8)
        return -1;
    bool hexOk = false;
    const quint32 crc = QByteArray(end[2].data(), end[2].size()).toUInt(&hexOk, 16);
    // The CRC covers the head line and the body, from pos up to the E line, which is the same span
    // CountDraftGroup hashes.
    if (!hexOk || crc != Crc32(data.constData() + pos, bodyEnd - pos))
        return -1;

    // The group is whole: from here a fault is not a cut but a foreign file.
    if (!time.isValid() || (bytes > 0 && data[bodyEnd - 1] != '\n'))
        return -2;
    // Times are written in UTC and given back in local time.
    const QDateTime local = time.toLocalTime();
    const size_t first = out.size();
    // Every change line takes several body bytes, so the body size also caps how much a large
    // stated count can reserve.
    out.reserve(first + size_t(std::min(count, bytes)));
    qsizetype p = bodyStart;
    while (p < bodyEnd) {
        // The body ends with a newline, as checked above, so nl is always found inside the body.
        const qsizetype nl = data.indexOf('\n', p);
        const QList<QByteArrayView> f = SplitTabs(QByteArrayView(data).sliced(p, nl - p));
        p = nl + 1;
        qint64 col = 0;
        // Each change line has four fields: column, material name, material number and text. Only
        // the draft columns are accepted, and an empty material name makes the file foreign.
        if (f.size() != 4 || !ReadInt(f[0], col) || !IsDraftColumn(int(col)))
            return -2;
        DraftChange c;
        c.col = int(col);
        c.time = local;
        if (!Unescape(f[1], c.matName) || !Unescape(f[2], c.matNo) || !Unescape(f[3], c.text) || c.matName.isEmpty())
            return -2;
        out.push_back(std::move(c));
    }
    // The change count in the head must equal the lines actually read.
    if (qint64(out.size() - first) != count)
        return -2;
    return endEnd + 1;
}

// The last values and the shortened replay of the changes in order.
void Summarise(const std::vector<DraftChange> &all, CountDraft &d)
{
    // For each material, a slot holds the index in all of the last change to one draft column,
    // with -1 meaning none. c3AtC9 is the opening-quantity slot as it stood when the counted
    // quantity was last set.
    struct Slot {
        qint64 order = -1;
    };
    struct Mat {
        Slot c3, c9, c10, c12, c3AtC9;
    };
    QHash<QString, int> index;
    std::vector<Mat> mats;
    index.reserve(qsizetype(all.size()));
    for (qint64 k = 0; k < qint64(all.size()); ++k) {
        const DraftChange &c = all[size_t(k)];
        auto it = index.constFind(c.matName);
        int m = 0;
        if (it == index.constEnd()) {
            m = int(mats.size());
            index.insert(c.matName, m);
            mats.emplace_back();
        } else {
            m = it.value();
        }
        Mat &s = mats[size_t(m)];
        switch (c.col) {
        case CountCol::BBQty: s.c3.order = k; break;
        case CountCol::SCQty:
            s.c9.order = k;
            s.c3AtC9 = s.c3;
            break;
        case CountCol::Remark: s.c10.order = k; break;
        case CountCol::SOQty: s.c12.order = k; break;
        default: break;
        }
    }
    std::vector<qint64> last, replay;
    for (const Mat &s : mats) {
        for (const Slot *x : {&s.c3, &s.c9, &s.c10, &s.c12}) {
            if (x->order >= 0)
                last.push_back(x->order);
        }
        // The stock and the difference hang on the order of the opening and
        // counted quantities: the opening quantity in force when the counted
        // quantity was last typed, that quantity, and a later opening one.
        if (s.c9.order < 0) {
            if (s.c3.order >= 0)
                replay.push_back(s.c3.order);
        } else {
            // For example, take changes BBQty at 0, SCQty at 1 and BBQty at 2. c3AtC9 is 0, so the
            // replay is 0, 1, 2. With only BBQty at 0 and at 2, the replay is just 2.
            if (s.c3AtC9.order >= 0)
                replay.push_back(s.c3AtC9.order);
            replay.push_back(s.c9.order);
            if (s.c3.order > s.c9.order)
                replay.push_back(s.c3.order);
        }
        if (s.c10.order >= 0)
            replay.push_back(s.c10.order);
        if (s.c12.order >= 0)
            replay.push_back(s.c12.order);
    }
    // Sorting puts both lists back in the order the changes were made, so replay order matches
    // typing order.
    std::sort(last.begin(), last.end());
    std::sort(replay.begin(), replay.end());
    // The material number last given for a name stands in every change of it.
    QHash<QString, QString> numbers;
    // An empty number never overwrites one already seen, so the last non-empty number for each
    // name wins.
    for (const DraftChange &c : all) {
        if (!c.matNo.isEmpty())
            numbers.insert(c.matName, c.matNo);
    }
    auto take = [&](qint64 k) {
        DraftChange c = all[size_t(k)];
        // numbers has no entry only when every change of that name carried an empty number; the
        // change then keeps its own empty number.
        c.matNo = numbers.value(c.matName, c.matNo);
        return c;
    };
    d.lastValues.reserve(last.size());
    for (qint64 k : last)
        d.lastValues.push_back(take(k));
    d.replay.reserve(replay.size());
    for (qint64 k : replay)
        d.replay.push_back(take(k));
}

CountDraft ParseDraft(const QByteArray &data, const QString &path)
{
    CountDraft d;
    d.path = path;
    const qsizetype headEnd = data.indexOf('\n');
    const QByteArrayView headLine = headEnd < 0 ? QByteArrayView() : QByteArrayView(data).first(headEnd);
    const QList<QByteArrayView> head = SplitTabs(headLine);
    // SplitTabs always returns at least one part, so head[0] exists even for an empty first line.
    if (headEnd < 0 || head[0] != kMagic || head.size() < 2)
        return Refused(d, DraftStatus::NotADraft, NotADraftText(path));
    qint64 version = 0;
    // The field must be "version " followed by digits. Values over a million are refused as not a
    // draft.
    if (!head[1].startsWith("version ") || !ReadInt(head[1].sliced(8), version) || version > 1000000)
        return Refused(d, DraftStatus::NotADraft, NotADraftText(path));
    d.version = int(version);
    // A well-formed but different version is refused with its own status before the remaining
    // header fields are required.
    if (version != kCountDraftVersion) {
        const QString which = version < kCountDraftVersion ? QStringLiteral("舊版") : QStringLiteral("新版");
        return Refused(d, DraftStatus::OtherVersion,
                       QStringLiteral("盤點草稿 %1 是%2程式寫的（格式第 %3 版，這一版讀第 %4 版），無法讀取，不能還原。")
                           .arg(Shown(path), which)
                           .arg(version)
                           .arg(kCountDraftVersion));
    }
    if (head.size() != 5 || !head[4].startsWith("category "))
        return Refused(d, DraftStatus::NotADraft, NotADraftText(path));
    d.key.countDate = HeaderDate(head[2], "count ");
    d.key.openingDate = HeaderDate(head[3], "opening ");
    if (!d.key.countDate.isValid() || !d.key.openingDate.isValid()
        || !Unescape(head[4].sliced(9), d.key.category))
        return Refused(d, DraftStatus::NotADraft, NotADraftText(path));

    std::vector<DraftChange> all;
    qsizetype pos = headEnd + 1;
    // Groups are read up to the first cut one; everything after it counts as dropped and is not
    // read. A whole group holding a foreign change makes the entire file NotADraft.
    while (pos < data.size()) {
        qint64 seq = 0;
        const qsizetype next = ReadGroup(data, pos, all, seq);
        if (next == -2)
            return Refused(d, DraftStatus::NotADraft, NotADraftText(path));
        if (next < 0)
            break;
        ++d.groups;
        pos = next;
    }
    // For example, a 500-byte file whose last whole group ends at byte 430 gives wholeBytes 430
    // and droppedBytes 70. The journal truncates to 430 before appending.
    d.wholeBytes = pos;
    d.droppedBytes = data.size() - pos;
    d.records = qint64(all.size());
    if (!all.empty())
        d.lastChange = all.back().time;
    Summarise(all, d);
    d.status = DraftStatus::Ok;
    return d;
}

// Loads the file whole. The status is Missing when the file does not exist. It is Unreadable, with
// a message, for a folder, another non-file, or an open or read error.
bool ReadAll(const QString &path, QByteArray &data, CountDraft &d)
{
    d.path = path;
    QFile f(path);
    if (!f.exists()) {
        d.status = DraftStatus::Missing;
        return false;
    }
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        d.status = DraftStatus::Unreadable;
        d.message = QStringLiteral("無法讀取盤點草稿 %1: %2")
                        .arg(Shown(path), QFileInfo(path).isDir() ? QStringLiteral("這是一個資料夾") : f.errorString());
        return false;
    }
    data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        d.status = DraftStatus::Unreadable;
        d.message = QStringLiteral("無法讀取盤點草稿 %1: %2").arg(Shown(path), f.errorString());
        return false;
    }
    return true;
}

} // namespace

// --- Key and file name --------------------------------------------------------

CountDraftKey CountDraftKeyOf(const CountPeriod &period)
{
    // A stored date may carry a time after a blank and may use dashes. For example, yyyy-M-d
    // hh:mm:ss becomes yyyy/M/d before parsing, and anything else gives an invalid date.
    auto date = [](const QString &stored) {
        QString day = stored.trimmed().section(u' ', 0, 0);
        day.replace(u'-', u'/');
        return QDate::fromString(day, QStringLiteral("yyyy/M/d"));
    };
    // The key takes the count date from sc, the opening date from bb, and the material type as its
    // category.
    return CountDraftKey{date(period.sc), date(period.bb), period.matType};
}

bool IsDraftColumn(int col)
{
    return col == CountCol::BBQty || col == CountCol::SCQty || col == CountCol::Remark || col == CountCol::SOQty;
}

// Hex keeps any category usable in a file name. For example, category AB gives hex 4142, and the
// name ends in -c4142.jnl. An empty category gives -all, and an invalid date gives eight zeros.
QString CountDraftFileName(const CountDraftKey &key)
{
    auto ymd = [](const QDate &d) {
        return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000");
    };
    QString category = QStringLiteral("all");
    if (!key.category.isEmpty()) {
        const QByteArray utf8 = key.category.toUtf8();
        QByteArray hex = utf8.toHex();
        if (hex.size() > kCategoryHexLimit) {
            const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(32);
            hex = hex.left(kCategoryHexLimit - 32 - 1) + '-' + hash;
        }
        category = u'c' + QString::fromLatin1(hex);
    }
    return QStringLiteral("TRV518-draft-%1-%2-%3.jnl").arg(ymd(key.countDate), ymd(key.openingDate), category);
}

QString CountDraftPath(const QString &folder, const CountDraftKey &key)
{
    return QDir(folder).filePath(CountDraftFileName(key));
}

QStringList FindCountDrafts(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    // Lists only regular files matching the draft name pattern, sorted by name.
    const QStringList names = dir.entryList({QStringLiteral("TRV518-draft-*.jnl")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

// --- File form ----------------------------------------------------------------

QByteArray CountDraftHeader(const CountDraftKey &key)
{
    // Writes one line of five tab-separated fields, which is the exact count ParseDraft requires.
    QByteArray h = kMagic;
    h += "\tversion " + QByteArray::number(kCountDraftVersion);
    h += "\tcount " + DateText(key.countDate).toLatin1();
    h += "\topening " + DateText(key.openingDate).toLatin1();
    h += "\tcategory ";
    AppendEscaped(h, key.category);
    h += '\n';
    return h;
}

// The body is built first so its byte size can go into the head. The CRC covers head and body, and
// the E line repeats the sequence text with the CRC as eight zero-padded lower-case hex digits.
QByteArray CountDraftGroup(qint64 seq, const QDateTime &time, const std::vector<DraftChange> &changes)
{
    QByteArray body;
    body.reserve(qsizetype(changes.size()) * 48);
    for (const DraftChange &c : changes) {
        body += QByteArray::number(c.col);
        body += '\t';
        AppendEscaped(body, c.matName);
        body += '\t';
        AppendEscaped(body, c.matNo);
        body += '\t';
        AppendEscaped(body, c.text);
        body += '\n';
    }
    const QByteArray seqText = QByteArray::number(seq);
    QByteArray g;
    g.reserve(body.size() + 96);
    g += "G\t" + seqText + '\t' + time.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\t'
        + QByteArray::number(qulonglong(changes.size())) + '\t' + QByteArray::number(body.size()) + '\n';
    g += body;
    const quint32 crc = Crc32(g.constData(), g.size());
    g += "E\t" + seqText + '\t' + QByteArray::number(crc, 16).rightJustified(8, '0') + '\n';
    return g;
}

// --- Reading ------------------------------------------------------------------

int CountDraft::changedRows() const
{
    // Rows are counted by distinct material name among the last values, so several edited columns
    // of one material count once.
    QSet<QString> names;
    for (const DraftChange &c : lastValues)
        names.insert(c.matName);
    return int(names.size());
}

CountDraft ReadCountDraft(const QString &path)
{
    CountDraft d;
    QByteArray data;
    if (!ReadAll(path, data, d))
        return d;
    return ParseDraft(data, path);
}

CountDraft ReadCountDraft(const QString &path, const CountDraftKey &expected)
{
    // A draft that reads fine but belongs to another count date, opening date or category is
    // refused. Its own key is kept so the message and caller can tell which count it belongs to.
    CountDraft d = ReadCountDraft(path);
    if (d.status == DraftStatus::Ok && !(d.key == expected)) {
        const CountDraftKey theirs = d.key;
        d = Refused(d, DraftStatus::OtherCount,
                    QStringLiteral("盤點草稿 %1 屬於另一次盤點（盤點日期 %2、期初日期 %3、類別 %4），"
                                   "不能還原到這次盤點（盤點日期 %5、期初日期 %6、類別 %7）。")
                        .arg(Shown(path), DateText(theirs.countDate), DateText(theirs.openingDate),
                             CategoryText(theirs.category), DateText(expected.countDate),
                             DateText(expected.openingDate), CategoryText(expected.category)));
        d.key = theirs;
    }
    return d;
}

QString CountDraftQuestion(const CountDraft &draft)
{
    return QStringLiteral("盤點日期 %1 有尚未存檔的盤點草稿：%2 筆資料已修改，最後修改時間 %3。\n"
                          "要還原這些修改嗎？（選「否」捨棄草稿）")
        .arg(DateText(draft.key.countDate))
        .arg(draft.changedRows())
        .arg(draft.lastChange.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

// --- Restoring ----------------------------------------------------------------

QString DraftRestore::goneMessage() const
{
    // At most 50 names are listed and the rest are given as a count. For example, 53 gone
    // materials list 50 names and add a line for 3 more.
    if (gone.isEmpty())
        return {};
    constexpr int kShown = 50;
    QString text = QStringLiteral("草稿中下列物料已不在這次盤點中，未還原：");
    for (qsizetype i = 0; i < gone.size() && i < kShown; ++i)
        text += u'\n' + gone[i];
    if (gone.size() > kShown)
        text += QStringLiteral("\n另有 %1 筆").arg(gone.size() - kShown);
    return text;
}

DraftRestore RestoreCountDraft(FlexGridModel &grid, const CountDraft &draft)
{
    DraftRestore result;
    // Nothing is restored for a draft that is not Ok, or for a grid too narrow to hold the SOQty
    // column.
    if (draft.status != DraftStatus::Ok || grid.cols() <= CountCol::SOQty)
        return result;
    QHash<QString, int> rowOf;
    rowOf.reserve(grid.rows());
    // Rows are walked bottom-up, so an upper row's insert overwrites a lower row with the same
    // name.
    for (int r = grid.rows() - 1; r >= grid.fixedRows(); --r)
        rowOf.insert(grid.textMatrix(r, CountCol::MatName), r);  // the first row of a name wins

    constexpr int kFirst = CountCol::BBQty;
    constexpr int kLast = CountCol::SOQty;
    // For each touched row, this holds the text of the columns from BBQty through SOQty before the
    // first replayed change, for comparison afterwards.
    QHash<int, std::array<QString, kLast - kFirst + 1>> before;
    std::vector<int> touched;
    QSet<QString> goneNames;
    for (const DraftChange &c : draft.replay) {
        const auto it = rowOf.constFind(c.matName);
        if (it == rowOf.constEnd()) {
            // A material missing from the grid is reported once, as number and name when a number
            // is known.
            if (!goneNames.contains(c.matName)) {
                goneNames.insert(c.matName);
                result.gone << (c.matNo.isEmpty() ? c.matName : c.matNo + u' ' + c.matName);
            }
            continue;
        }
        const int row = it.value();
        if (!before.contains(row)) {
            auto &cells = before[row];
            for (int col = kFirst; col <= kLast; ++col)
                cells[col - kFirst] = grid.textMatrix(row, col);
            touched.push_back(row);
        }
        grid.setTextMatrix(row, c.col, c.text);
        // Setting a quantity reruns the grid's own calculations, which is why the replay keeps the
        // order of opening and counted quantities.
        if (c.col == CountCol::BBQty)
            CalcSCQty(grid, row);
        else if (c.col == CountCol::SCQty)
            CalcAdjustQty(grid, row);
    }
    // Changes are reported in row order. Every column from BBQty through SOQty is compared,
    // including those the calculations fill. A row that ends with its old text adds nothing and is
    // not counted.
    std::sort(touched.begin(), touched.end());
    for (int row : touched) {
        const auto &cells = before[row];
        bool changed = false;
        for (int col = kFirst; col <= kLast; ++col) {
            const QString now = grid.textMatrix(row, col);
            if (now != cells[col - kFirst]) {
                result.cells.append(CellChange{row, col, cells[col - kFirst], now});
                changed = true;
            }
        }
        if (changed)
            ++result.changedRows;
    }
    return result;
}

// Turns grid edits into draft changes, skipping non-draft columns and fixed or out-of-range rows.
// Material name and number are read from the grid at call time, and the time is left empty.
std::vector<DraftChange> DraftChangesOf(const FlexGridModel &grid, const CellChanges &changes)
{
    std::vector<DraftChange> out;
    out.reserve(size_t(changes.size()));
    for (const CellChange &c : changes) {
        if (!IsDraftColumn(c.col) || c.row < grid.fixedRows() || c.row >= grid.rows())
            continue;
        out.push_back(DraftChange{grid.textMatrix(c.row, CountCol::MatName), grid.textMatrix(c.row, CountCol::MatNo),
                                  c.col, c.after, {}});
    }
    return out;
}

bool RemoveCountDraft(const QString &path, QString *error)
{
    // A file that is already gone counts as removed.
    if (::unlink(Native(path).constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = QStringLiteral("無法刪除盤點草稿 %1: %2").arg(Shown(path), FileErrorText(errno));
    return false;
}

// --- The journal --------------------------------------------------------------

CountDraftJournal::~CountDraftJournal()
{
    // Closing also deletes a journal that never received a change.
    close();
}

// Closes the file so later calls see a closed journal. Only the first failure since open carries a
// message, so the user is told once.
DraftWrite CountDraftJournal::fail(const QString &message)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    DraftWrite w;
    if (!m_failed)
        w.message = message;
    m_failed = true;
    return w;
}

namespace {

QString NoDraftText(const QString &path, const QString &cause)
{
    return QStringLiteral("無法寫入盤點草稿 %1: %2\n這次盤點的輸入不會留下草稿，仍可繼續輸入。").arg(Shown(path), cause);
}

QString LaterNoDraftText(const QString &path, const QString &cause)
{
    return QStringLiteral("無法寫入盤點草稿 %1: %2\n之後的輸入不會再留下草稿，仍可繼續輸入。").arg(Shown(path), cause);
}

} // namespace

namespace {

// Writes the journal whole through the whole-file writer; the file system's
// error number on failure.
int WriteJournalWhole(const QString &path, const QByteArray &bytes)
{
    // WholeFileWriter writes the whole file at once. The result is 0 on success, otherwise its
    // error number, or EIO when it reports none.
    WholeFileWriter file(path);
    if (file.open() && file.write(bytes) == bytes.size() && file.commit())
        return 0;
    return file.errorNumber() ? file.errorNumber() : EIO;
}

} // namespace

bool CountDraftJournal::openForAppend()
{
    int fd = -1;
    do {
        // The open is retried while a signal interrupts it. The file must already exist, since
        // O_CREAT is not given.
        fd = ::open(Native(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // The exclusive lock is non-blocking, so a second program on the same draft fails at once with
    // EWOULDBLOCK instead of waiting. errno is kept across close for the caller's message.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    m_fd = fd;
    // m_size is the file's length, the point a partly written group is cut back to.
    m_size = st.st_size;
    return true;
}

DraftWrite CountDraftJournal::open(const QString &folder, const CountDraftKey &key)
{
    // State is reset first, so a failed open leaves a closed journal with no sequence or change
    // flag from an earlier count.
    close();
    m_failed = false;
    m_key = key;
    m_path = CountDraftPath(folder, key);
    m_seq = 1;
    m_hasChanges = false;
    m_unsynced = false;
    const QFileInfo dir(folder);
    if (!dir.isDir())
        return fail(NoDraftText(m_path, QStringLiteral("找不到資料夾 ") + Shown(folder)));

    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile())
        return fail(NoDraftText(m_path, QStringLiteral("不是一般檔案")));
    if (info.exists()) {
        // Held first, so that no other program appends while this one reads.
        if (!openForAppend()) {
            if (errno == EWOULDBLOCK)
                return fail(QStringLiteral("盤點草稿 %1 正由另一個程式使用中，這次盤點的輸入不會留下草稿，仍可繼續輸入。")
                                .arg(Shown(m_path)));
            return fail(NoDraftText(m_path, FileErrorText(errno)));
        }
        // The read happens with the lock held. A draft refused for another key, or as not a draft,
        // falls through to being set aside below.
        const CountDraft old = ReadCountDraft(m_path, key);
        if (old.status == DraftStatus::Ok) {
            // The sequence continues after the groups read; for example, three whole groups make
            // the next one 4.
            m_seq = old.groups + 1;
            m_hasChanges = old.hasChanges();
            // When the whole part is over 4 MiB and holds more than twice the records the replay
            // needs, the file is rewritten with just the replay.
            if (old.wholeBytes > kCompactBytes && old.records > 2 * qint64(old.replay.size()))
                return rewrite(old.replay);
            if (old.droppedBytes > 0) {
                // A group cut by a kill goes, or what comes after it would be unread.
                if (::ftruncate(m_fd, old.wholeBytes) != 0)
                    return fail(NoDraftText(m_path, FileErrorText(errno)));
                m_size = old.wholeBytes;
            }
            return {true, {}};
        }
        // Not this count's draft: kept aside for a person to look at.
        ::close(m_fd);
        m_fd = -1;
        // Any earlier set-aside copy is replaced by this one.
        const QString aside = m_path + QStringLiteral(".bad");
        ::unlink(Native(aside).constData());
        if (::rename(Native(m_path).constData(), Native(aside).constData()) != 0)
            return fail(NoDraftText(m_path, FileErrorText(errno)));
    }
    // A new or set-aside journal starts as the header alone, written whole, and is then reopened
    // for appending under the lock.
    if (const int e = WriteJournalWhole(m_path, CountDraftHeader(key)))
        return fail(NoDraftText(m_path, FileErrorText(e)));
    if (!openForAppend())
        return fail(NoDraftText(m_path, FileErrorText(errno)));
    return {true, {}};
}

DraftWrite CountDraftJournal::writeGroup(const QByteArray &group)
{
    if (m_fd < 0)
        return fail(NoDraftText(m_path, QStringLiteral("草稿沒有開啟")));
    const char *p = group.constData();
    qsizetype left = group.size();
    while (left > 0) {
        // write may write fewer bytes than asked, so the loop carries on from where it stopped.
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            // A part written goes again, so that later groups stay readable.
            if (left != group.size())
                (void)::ftruncate(m_fd, m_size);
            return fail(LaterNoDraftText(m_path, FileErrorText(e)));
        }
        p += n;
        left -= n;
    }
    // Size and sequence advance only after the whole group is written.
    m_size += group.size();
    ++m_seq;
    m_unsynced = true;
    // With m_syncEach set, each group is forced to disk before the call reports success.
    if (m_syncEach && !sync())
        return fail(LaterNoDraftText(m_path, FileErrorText(errno)));
    return {true, {}};
}

DraftWrite CountDraftJournal::append(const DraftChange &change)
{
    return append(std::vector<DraftChange>{change});
}

DraftWrite CountDraftJournal::append(const std::vector<DraftChange> &changes)
{
    // A closed or failed journal returns the default result with no message, so a failure already
    // reported is not repeated.
    if (m_fd < 0)
        return {};
    if (changes.empty())
        return {true, {}};
    // Each call writes one group stamped with the current local time, so the changes of one call
    // are kept or lost together.
    const DraftWrite w = writeGroup(CountDraftGroup(m_seq, QDateTime::currentDateTime(), changes));
    if (w.ok)
        m_hasChanges = true;
    return w;
}

bool CountDraftJournal::sync()
{
    if (m_fd < 0)
        return false;
    if (!m_unsynced)
        return true;
    // fdatasync flushes the data and the file size, which is what an append needs on disk.
    if (::fdatasync(m_fd) != 0)
        return false;
    m_unsynced = false;
    return true;
}

DraftWrite CountDraftJournal::rewrite(const std::vector<DraftChange> &changes)
{
    if (m_fd < 0)
        return {};
    // The new file is the header plus, unless the list is empty, one group with sequence 1.
    QByteArray bytes = CountDraftHeader(m_key);
    // The group keeps the time of the latest change it holds.
    QDateTime when;
    for (const DraftChange &c : changes) {
        if (c.time.isValid() && (!when.isValid() || c.time > when))
            when = c.time;
    }
    if (!when.isValid())
        when = QDateTime::currentDateTime();
    if (!changes.empty())
        bytes += CountDraftGroup(1, when, changes);
    if (const int e = WriteJournalWhole(m_path, bytes))
        return fail(LaterNoDraftText(m_path, FileErrorText(e)));
    // The old file is gone from under the lock: hold the new one.
    ::close(m_fd);
    m_fd = -1;
    if (!openForAppend())
        return fail(NoDraftText(m_path, FileErrorText(errno)));
    // The next sequence is 2 after the single group, or 1 when the file holds only the header.
    m_seq = changes.empty() ? 1 : 2;
    m_hasChanges = !changes.empty();
    m_unsynced = false;
    return {true, {}};
}

void CountDraftJournal::close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    // A journal that never held a change is deleted on close, so opening a count and closing it
    // leaves no file.
    if (!m_hasChanges)
        ::unlink(Native(m_path).constData());
}

// Unlike close, this deletes the file even when it holds changes; a file that is already gone
// counts as removed.
bool CountDraftJournal::discard(QString *error)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_hasChanges = false;
    if (m_path.isEmpty())
        return true;
    return RemoveCountDraft(m_path, error);
}

} // namespace trv
