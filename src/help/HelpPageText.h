#pragma once
// The text of help pages for the search and its highlighting: page files
// are read as UTF-8, the same way the page view reads them.

#include <QHash>
#include <QString>

namespace help {

// The whole content of a page file as UTF-8 text; a null string when the
// file is missing, cannot be read, is not a regular file inside the help
// folder `folder` (HelpFiles.h) or is larger than the search reads.
QString ReadPageFile(const QString& path, const QString& folder);

// The plain text of a page source that the search looks into: the text
// from the first "<body" on (the whole text when there is none), each tag
// one blank (a "<" not closed before a "*" reaches on over whole lines),
// the entity table decoded, "&amp;" last.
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

// The plain text (StripHTML) of page files, each read once and kept for
// the next search while the file stays as it was: a file whose identity,
// size or times have changed since is read again. A null string for a
// page that cannot be read (ReadPageFile). What is kept is bounded; pages
// beyond the bound are read at every search.
class PageTexts {
public:
    // `path` as read through ReadPageFile in the help folder `folder`.
    QString Text(const QString& path, const QString& folder);
    void Clear();

    // The most characters kept, all pages together.
    static constexpr qsizetype kKeptLimit = 32 * 1024 * 1024;

private:
    struct Kept {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // ns
        qint64 changed = 0;  // ns
        QString text;
    };
    QHash<QString, Kept> m_kept;
    qsizetype m_keptChars = 0;
};

} // namespace help
