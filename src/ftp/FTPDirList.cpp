#include "ftp/FTPDirList.h"

#include <array>
#include <cmath>
#include <limits>

namespace ftp {
namespace {

// Fields of a line split at every single blank: a run of k blanks leaves
// k - 1 empty fields. Reading past the last field gives an empty text, so
// that a line cut short never reads outside what was received. The fields
// are views of the line: a line of a million fields costs no million
// strings.
class Fields {
public:
    explicit Fields(const QString& line) : m_line(line), m_fields(QStringView(m_line).split(u' ', Qt::KeepEmptyParts)) {}
    qsizetype Last() const { return m_fields.size() - 1; }
    QStringView View(qsizetype i) const { return i >= 0 && i < m_fields.size() ? m_fields.at(i) : QStringView(); }
    QString At(qsizetype i) const { return View(i).toString(); }
    bool Empty(qsizetype i) const { return View(i).isEmpty(); }

    // The line from field `n` on, as the line has it. In a Unix line one
    // blank ends the time or year, so an empty field `n` stands for a blank
    // the name begins with ("  a.txt" there is the name " a.txt"); a layout
    // that pads its name column (`padded`) loses the blanks in front.
    QString NameFrom(qsizetype n, bool padded = false) const
    {
        if (n == Last())
            return At(n);
        if (n < 0 || n > Last())
            return QString();
        QStringView name = QStringView(m_line).sliced(m_fields.at(n).data() - m_line.constData());
        while (padded && !name.isEmpty() && name.front().isSpace())
            name = name.sliced(1);
        return name.toString();
    }

private:
    QString m_line;
    QList<QStringView> m_fields;
};

// The decimal number at the start of a field (sign, digits, fraction,
// exponent), truncated toward zero; 0 when the field starts with none.
// Whole numbers are read exactly, so sizes beyond 2^53 stay right.
qint64 SizeFromField(const QString& field)
{
    qsizetype i = 0;
    const qsizetype n = field.size();
    const auto digitAt = [&](qsizetype k) { return k < n && field.at(k) >= QLatin1Char('0') && field.at(k) <= QLatin1Char('9'); };
    bool negative = false;
    if (i < n && (field.at(i) == QLatin1Char('+') || field.at(i) == QLatin1Char('-'))) {
        negative = field.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype intStart = i;
    while (digitAt(i))
        ++i;
    const qsizetype intEnd = i;
    bool fractional = false;
    if (i < n && field.at(i) == QLatin1Char('.') && (digitAt(i + 1) || intEnd > intStart)) {
        ++i;
        while (digitAt(i))
            ++i;
        fractional = true;
    }
    if (intEnd == intStart && !fractional)
        return 0;
    if (i < n && (field.at(i) == QLatin1Char('e') || field.at(i) == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && (field.at(k) == QLatin1Char('+') || field.at(k) == QLatin1Char('-')))
            ++k;
        if (digitAt(k)) {
            while (digitAt(k))
                ++k;
            i = k;
            fractional = true;
        }
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    if (!fractional) {
        qint64 value = 0;
        for (qsizetype k = intStart; k < intEnd; ++k) {
            const int digit = field.at(k).unicode() - '0';
            if (value > (kMax - digit) / 10)
                return negative ? std::numeric_limits<qint64>::min() : kMax;
            value = value * 10 + digit;
        }
        return negative ? -value : value;
    }
    const double value = std::trunc(field.left(i).toDouble());
    if (!std::isfinite(value) || value >= 9.2e18)
        return kMax;
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsMonth(QStringView field)
{
    for (const char* month : kMonths)
        if (field.compare(QLatin1String(month), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The number of the first month field, 0 when none (or when field 0 is it).
qsizetype MonthField(const Fields& f)
{
    for (qsizetype i = 0; i <= f.Last(); ++i)
        if (IsMonth(f.View(i)))
            return i;
    return 0;
}

bool AllDigits(QStringView field, qsizetype minimum, qsizetype maximum)
{
    if (field.size() < minimum || field.size() > maximum)
        return false;
    for (const QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "07:07" or "7:07".
bool IsClock(QStringView field)
{
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    return colon > 0 && AllDigits(field.first(colon), 1, 2) && AllDigits(field.sliced(colon + 1), 2, 2);
}

// A month that is followed by a day and a time or a year, where the Unix
// layout reads them (the day padded by at most one blank, the time or year
// by at most one more). An owner or group named like a month is passed
// over; without any such month, the first month field.
qsizetype DateMonthField(const Fields& f)
{
    for (qsizetype j = 1; j <= f.Last(); ++j) {
        if (!IsMonth(f.View(j)))
            continue;
        for (const qsizetype day : {j + 1, j + 2}) {
            if (!AllDigits(f.View(day), 1, 2) || (day == j + 2 && !f.Empty(j + 1)))
                continue;
            for (const qsizetype when : {day + 1, day + 2}) {
                if (when == day + 2 && !f.Empty(day + 1))
                    continue;
                if (IsClock(f.View(when)) || AllDigits(f.View(when), 4, 4))
                    return j;
            }
        }
    }
    return MonthField(f);
}

// A Unix permission string: the entry's type and nine mode characters,
// perhaps marked for an access list or a security context ("-rw-r--r--+").
bool IsPermissionField(QStringView field)
{
    static const QLatin1String kTypes("-dlbcpsDnw");
    static const QLatin1String kModes("-rwxsStTlL");
    if (field.size() == 11 && QLatin1String("+.@").contains(field.back()))
        field.chop(1);
    if (field.size() != 10 || !kTypes.contains(field.front()))
        return false;
    for (const QChar c : field.sliced(1))
        if (!kModes.contains(c))
            return false;
    return true;
}

// The bracketed layout's type and rights: "d [RWCEAFMS]".
bool IsBracketedStart(const Fields& f)
{
    return f.View(0).size() == 1 && f.View(1).startsWith(QLatin1Char('[')) && f.View(1).endsWith(QLatin1Char(']'));
}

// A DOS listing starts with the date: "01-15-09", "01-15-2009", "2009/01/15".
bool IsDosDate(QStringView field)
{
    QStringView parts[3];
    qsizetype count = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= field.size(); ++i) {
        if (i < field.size() && !QLatin1String("-/.").contains(field.at(i)))
            continue;
        if (count == 3)
            return false;
        parts[count++] = field.sliced(from, i - from);
        from = i + 1;
    }
    return count == 3 && AllDigits(parts[0], 1, 4) && AllDigits(parts[1], 1, 2) && AllDigits(parts[2], 1, 4);
}

// A size field read into the record; only a field of plain digits is a
// count of bytes the listing gave ("1.2K" and the like are not).
void ReadSize(const QString& field, FTPParsedDirListLineClass& r)
{
    r.Size = SizeFromField(field);
    r.SizeListed = AllDigits(field, 1, 18);
}

// From field j - 1 down to field 2, the first non-empty field is the size.
void ScanSize(const Fields& f, qsizetype j, FTPParsedDirListLineClass& r)
{
    for (qsizetype i = j - 1; i >= 2; --i)
        if (!f.Empty(i)) {
            ReadSize(f.At(i), r);
            return;
        }
}

void ReadDos(const Fields& f, FTPParsedDirListLineClass& r)
{
    r.ModDate = f.At(0);
    r.ModTime = f.At(2);
    qsizetype k = -1;
    for (qsizetype i = 3; i <= f.Last(); ++i)
        if (!f.Empty(i)) {
            k = i;
            break;
        }
    qsizetype n = 0;
    if (k >= 0) {
        if (f.At(k).compare(QLatin1String("<dir>"), Qt::CaseInsensitive) == 0) {
            r.IsDir = true;
        } else {
            r.IsFile = true;
            ReadSize(f.At(k), r);
        }
        for (qsizetype i = k + 1; i <= f.Last(); ++i)
            if (!f.Empty(i)) {
                n = i;
                break;
            }
    }
    r.Name = f.NameFrom(n);
}

void ReadBracketed(const Fields& f, qsizetype j, FTPParsedDirListLineClass& r)
{
    r.Name = f.At(f.Last());
    r.ModDate = f.At(j) + QLatin1Char(' ') + f.At(j + 1);
    r.ModTime = f.At(j + 2);
    const QString type = f.At(0);
    if (type.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0)
        r.IsDir = true;
    else if (type == QLatin1String("-"))
        r.IsFile = true;
    ScanSize(f, j, r);
}

void ReadUnix(const QString& line, const Fields& f, qsizetype j, FTPParsedDirListLineClass& r)
{
    const QLatin1String blank(" ");
    const QLatin1String noTime("00:00");
    qsizetype nameStart = 0;
    if (!f.Empty(j + 1)) {
        if (!f.Empty(j + 2)) {
            r.ModDate = f.At(j) + blank + f.At(j + 1);
            r.ModTime = f.At(j + 2);
            nameStart = j + 3;
        } else {
            r.ModDate = f.At(j) + blank + f.At(j + 1) + blank + f.At(j + 3);
            r.ModTime = noTime;
            nameStart = j + 4;
        }
    } else if (!f.Empty(j + 3)) {
        r.ModDate = f.At(j) + blank + f.At(j + 2);
        r.ModTime = f.At(j + 3);
        nameStart = j + 4;
    } else {
        r.ModDate = f.At(j) + blank + f.At(j + 2) + blank + f.At(j + 4);
        r.ModTime = noTime;
        nameStart = j + 5;
    }
    // A bracketed-rights line read here pads its name column.
    r.Name = f.NameFrom(nameStart, f.At(1).contains(QLatin1Char('[')));
    const QChar type = line.isEmpty() ? QChar() : line.at(0).toLower();
    if (type == QLatin1Char('d')) {
        r.IsDir = true;
    } else if (type == QLatin1Char('-')) {
        r.IsFile = true;
    } else if (type == QLatin1Char('l')) {
        r.IsDir = true;
        r.IsFile = true;
    }
    r.Permissions = f.At(0).mid(1, 9);
    ScanSize(f, j, r);
}

} // namespace

FTPParsedDirListLineClass ParseDirListLine(const QString& line)
{
    FTPParsedDirListLineClass record;
    const Fields fields(line);
    if (fields.Last() <= 3)
        return record;
    // The layout is told by what the first fields hold, not by where the
    // month falls: narrow owner and size columns pad a Unix line with so
    // many blanks that its month can lie beyond any fixed field number.
    const bool unixStart = IsPermissionField(fields.View(0)) || IsBracketedStart(fields);
    const qsizetype j = unixStart ? DateMonthField(fields) : MonthField(fields);
    const bool dos = !unixStart && (IsDosDate(fields.View(0)) || j == 0 || j > 25);
    if (dos || j == 0)
        ReadDos(fields, record);
    else if (fields.At(1).contains(QLatin1Char('[')) && fields.Empty(fields.Last() - 1))
        ReadBracketed(fields, j, record);
    else
        ReadUnix(line, fields, j, record);
    return record;
}

QString Squeeze(const QString& source, const QString& characters)
{
    if (source.size() < 2)
        return source;
    QString result = source;
    for (const QChar c : characters) {
        const QString pair(2, c);
        qsizetype before = -1;
        while (before != result.size()) {
            before = result.size();
            result.replace(pair, QString(c), Qt::CaseInsensitive);
        }
    }
    return result;
}

FTPDirectoryClass::FTPDirectoryClass(const QString& name, const QString& parentName)
    : m_Name(name), m_ParentDirectory(parentName)
{
}

void FTPDirectoryClass::AddFile(const QString& name, qint64 size)
{
    m_Files.append(name);
    m_Sizes.append(size);
}

void FTPDirectoryClass::DeleteFile(const QString& name)
{
    const qsizetype at = m_Files.lastIndexOf(name);
    if (at >= 0) {
        m_Files.removeAt(at);
        m_Sizes.removeAt(at);
    }
}

QString FTPDirectoryClass::GetNextFileName() const
{
    return m_Files.isEmpty() ? QString() : m_Files.last();
}

qint64 FTPDirectoryClass::GetNextFileSize() const
{
    return m_Sizes.isEmpty() ? -1 : m_Sizes.last();
}

qint64 FTPDirectoryClass::GetFileCount() const
{
    return m_Files.size() - 1;
}

void FTPDirectoryClass::AddSubDirectory(const QString& path)
{
    m_SubDirectories.append(path);
    m_CurrentSubDirectory = m_SubDirectories.size() - 1;
}

qint64 FTPDirectoryClass::GetSubDirectoryCount() const
{
    return m_SubDirectories.size() - 1;
}

QString FTPDirectoryClass::GetNextSubDirectoryName()
{
    if (m_CurrentSubDirectory < 0 || m_CurrentSubDirectory >= m_SubDirectories.size())
        return {};
    return m_SubDirectories.at(m_CurrentSubDirectory--);
}

void FTPDirectoryClass::DeleteSubDirectory(const QString& path)
{
    const qsizetype at = m_SubDirectories.lastIndexOf(path);
    if (at >= 0)
        m_SubDirectories.removeAt(at);
}

QString FTPDirectoryClass::GetCurrentSubDirectoryName() const
{
    if (m_CurrentSubDirectory < 0 || m_CurrentSubDirectory >= m_SubDirectories.size())
        return {};
    return m_SubDirectories.at(m_CurrentSubDirectory);
}

bool IsSafeListedName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

DirListingOutcome ParseDirectoryList(const QString& listing, std::vector<FTPDirectoryClass>& dirList,
                                     qint64 currentIndex, const QString& cwd)
{
    if (currentIndex < 0 || currentIndex >= static_cast<qint64>(dirList.size()))
        return {};
    QString text = listing;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    struct Entry {
        QString name;
        bool isDir;
        qint64 size; // -1: none listed
    };
    std::vector<Entry> entries;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const FTPParsedDirListLineClass record = ParseDirListLine(line);
        if (!record.IsDir && !record.IsFile)
            continue;
        QString name = record.Name;
        const bool link = record.IsDir && record.IsFile;
        if (link) {
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                name.truncate(arrow);
        }
        // "." and ".." name the listed folder and its parent. A line read
        // as a file or folder with no name is a layout misread: dropping it
        // would let a walk report success without that entry.
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!IsSafeListedName(name))
            return {true, name};
        // A link's listed size is that of the link, not of what it names.
        entries.push_back({name, record.IsDir && !link, record.IsFile && !link && record.SizeListed ? record.Size : -1});
    }

    const QString parentName = dirList[static_cast<std::size_t>(currentIndex)].GetName();
    for (const Entry& entry : entries) {
        if (!entry.isDir) {
            dirList[static_cast<std::size_t>(currentIndex)].AddFile(entry.name, entry.size);
            continue;
        }
        const QString path = cwd + QLatin1Char('/') + entry.name;
        dirList.emplace_back(path, parentName);
        dirList[static_cast<std::size_t>(currentIndex)].AddSubDirectory(path);
    }
    return {};
}

} // namespace ftp
