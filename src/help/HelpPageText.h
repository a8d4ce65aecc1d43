#pragma once
// The text of help pages for the search and its highlighting: page files
// are read as UTF-8, the same way the page view reads them.

#include "help/HelpFiles.h"

#include <QHash>
#include <QString>

#include <utility>

namespace help {

// The whole content of a page file as UTF-8 text; a null string when the
// file is missing, cannot be read, is not a regular file inside the help
// folder `folder` (HelpFiles.h) or is larger than the view shows.
QString ReadPageFile(const QString& path, const QString& folder);

// The plain text of a page source that the search looks into: the text
// from the first "<body" on (the whole text when there is none), each tag
// one blank (a "<" not closed before a "*" reaches on over whole lines),
// the entity table and the no-break space (by name or number) decoded,
// "&amp;" last.
QString StripHTML(const QString& text);

// `text` with every regular-expression metacharacter escaped, so that it
// stands in a pattern as literal text (NUL included; half a surrogate pair
// alone as U+FFFD).
QString ConvertSafeText(const QString& text);

// The opening and closing text of a highlighted hit.
extern const QString kHighlightOpen;
extern const QString kHighlightClose;

// `source` with every occurrence of `term` (case ignored) that lies in the
// body, outside tags and outside character references, wrapped in a bold
// span on light yellow holding the matched text in upper case. The source
// unchanged when nothing matches.
QString HighlightSource(const QString& source, const QString& term);

// HighlightSource over the page file at `path` of the help folder
// `folder`; empty when ReadPageFile gives nothing.
QString SearchHighlight(const QString& term, const QString& path, const QString& folder);

// The text the search looks into: `text` with every run of white space
// (line ends too) and of no-break spaces as one blank, as the view shows
// a page's text; the search term is folded the same way, so a phrase
// found is one the page shows, across a line end, a tag or a no-break
// space.
QString FoldBlanks(QStringView text);
// The same; `text` itself, shared, when it is folded already (the search
// folds its term and every page's title for each of thousands of pages).
QString FoldBlanks(const QString& text);

// Whether the searched text `text` (folded) holds `term` (case ignored,
// blanks folded).
bool TextHolds(const QString& text, const QString& term);

// The searched text (StripHTML, blanks folded) of page files, each read
// once and kept for the next search while the file stays as it was: a
// file whose size or times have changed since is read again. Kept by the
// file itself (device and inode), so every name of one file shares its
// text. A null string for a page that cannot be read (ReadPageFile). What
// is kept is bounded; pages beyond the bound are read at every search.
class PageTexts {
public:
    // `path` as read through ReadPageFile in the help folder `folder`.
    QString Text(const QString& path, const QString& folder);
    // The same for a file whose check (InspectBookFile with kPageLimit)
    // gave `checked`.
    QString Text(const CheckedFile& checked, const QString& path, const QString& folder);
    void Clear();

    // The most characters kept, all pages together.
    static constexpr qsizetype kKeptLimit = 32 * 1024 * 1024;

private:
    using Identity = std::pair<quint64, quint64>;
    struct Kept {
        FileStamp stamp;
        QString text;
    };
    void forget(const QString& path);

    QHash<Identity, Kept> m_kept;
    // The file each name led to when it was last asked.
    QHash<QString, Identity> m_names;
    qsizetype m_keptChars = 0;
};

} // namespace help
