#pragma once
// The help window's page view: a QTextBrowser that loads a file, or a
// page's text against a file for its links and pictures, and reports what
// happens as the help window expects of an HTML view. Pages, pictures and
// style sheets are read only through the help book's one check (regular
// files of a bounded size whose real place lies inside its folder,
// HelpFiles.h). A page is shown only once its own layout has been done in
// the view's helper process within the deadline (PageLayout.h), at the
// view's size and fonts when it is shown: a view resized or given other
// fonts while its page waits has the page measured again, as for a newer
// load. Otherwise the view keeps what it shows and reports the page as one
// that would take too long to lay out. The view never waits for the helper: a load returns
// at once, the view keeps the page it shows (and takes keys, clicks and
// the next load) until the verdict comes, and says in a line over its
// page that the page is being prepared when that takes a while. A page and the style sheets and other files it
// loads hold to one byte budget (kPageLimit), each file counted once
// however many names lead to it. Pictures are held to what their decoder
// allocates: a picture that would take more than kPictureBytes, or more
// than is left of the page's kPageBytes, shows as one clear pixel. A page
// decodes each picture file once for each size it is shown at, and at most
// kPageDecodes pictures in all. Every load ends in one DocumentComplete or
// one Error, sent after the load call returns, unless a later load
// replaces it while its page is being prepared: then it ends in neither,
// and nothing of it is shown. A followed link is offered
// to the cancel-load hook first, as an absolute, fully encoded URL; a link
// to a place in the page shown only scrolls. The view keeps no history of
// its own: its back and forward keys do nothing.

#include "help/HelpFiles.h"
#include "help/PageLayout.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QSet>
#include <QSize>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace help {

class HitMarker;

class HelpView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpView(QWidget* parent = nullptr);

    // Whether the view can show pages (always, with Qt's text browser).
    bool IsAvailable() const { return true; }

    // Shows `path` by its own suffix: ".txt" as plain text, ".htm" and
    // ".html" as HTML, pictures as pictures, anything else as its name;
    // in a text or a page, `term`'s hits are marked as LoadPage marks
    // them. False when the view refuses it at once (by its place, type or
    // size): it keeps what it shows and reports why with Error. True when
    // the page is being prepared: it is shown, or refused with Error, once
    // the helper's verdict comes.
    bool LoadFile(const QString& path, const QString& term = {});
    // Shows `html`; relative links and pictures resolve against
    // `baseFile`'s folder. Every occurrence of `term` in the text shown
    // (case ignored) is marked as a search's hit: bold upper case on light
    // yellow. False when refused at once, as LoadFile.
    bool LoadPage(const QString& html, const QString& baseFile, const QString& term = {});

    // Each load is numbered from 1 up: the load started last, and the one
    // whose DocumentComplete or Error is being sent (0: none).
    quint64 LastLoad() const { return m_loads; }
    quint64 EndingLoad() const { return m_ending; }
    // Whether a page is being prepared, and dropping it (nothing of it is
    // shown or reported).
    bool LoadPending() const { return m_pending.has_value(); }
    void DropPending();
    // The line over the page while one is being prepared; for tests.
    QString PreparingLine() const;

    // The folder pictures and style sheets are read from (the help
    // folder); until one is set, the folder of the page shown.
    void SetFolder(const QString& folder);

    // The file shown last (or the base of the text shown).
    QString CurrentFile() const { return m_base.toLocalFile(); }

    // Asked before a followed link is loaded; true: do not load it.
    void SetCancelLoadHook(std::function<bool(const QString& url)> hook) { m_cancelLoad = std::move(hook); }

    // Reports an error of the load started last as the view does (tests
    // use it for failures the view cannot be made to have).
    void ReportError(int code, const QString& message) { reportError(m_loads, code, message); }

    // The most picture files a page reads and decodes.
    static constexpr int kPageDecodes = 256;
    // What one picture may take decoded, and every picture of a page.
    static constexpr qint64 kPictureBytes = 32 * 1024 * 1024;
    static constexpr qint64 kPageBytes = 128 * 1024 * 1024;
    // The pictures the page shown has read to decode, and the bytes the
    // pictures it holds take.
    int PictureDecodes() const { return m_decodes; }
    qint64 PictureBytes() const { return m_pictureBytes; }
    // The bytes of the page and of the other files it loaded.
    qint64 PageBytes() const { return m_pageBytes; }

    // Shows `page` at once, without its layout measured first: the
    // helper's own way. No DocumentComplete follows.
    void Present(const PageContent& page);
    // What the helper needs to lay a page out as this view would.
    ViewSetting Setting() const;
    // Starts the helper ahead of the first page.
    void StartLayoutHelper() { m_layout->Start(); }
    // The helper's verdict on the last page offered.
    const LayoutVerdict& LastLayout() const { return m_lastLayout; }
    // The helper, for tests.
    PageLayoutHelper* LayoutHelper() const { return m_layout; }

signals:
    void DocumentComplete(const QString& url);
    // The view's status: the address under the pointer in double quotes,
    // or empty.
    void StatusChanged(const QString& status);
    void Error(int code, const QString& message);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followLink(const QUrl& link);
    // Sends the end of the load `load`, after the caller has returned.
    void completeLater(quint64 load, const QUrl& url);
    void reportError(quint64 load, int code, const QString& message);
    // A new load; a page still being prepared is dropped.
    quint64 beginLoad();
    // Asks the helper for `page` (of `path`), and shows it (scrolled to
    // `fragment`) once it is laid out in time; otherwise reports why.
    bool admit(const PageContent& page, const QString& path, const QString& fragment);
    // Asks the helper again for the page being prepared when the view's
    // setting is no longer the one it was asked at.
    void measureAgain();
    bool loadFile(const QString& path, const QString& term, const QString& fragment);
    void verdictCame(quint64 request, const LayoutVerdict& verdict);
    void placePreparing();
    // The folder files are read from while `shown` is the page shown.
    QString folderFor(const QString& shown) const;
    // Shows `url`'s page from now on, with `term`'s hits marked.
    void beginPage(const QUrl& url, const QString& term);
    // The picture at `name` (resolved against the page), read from
    // `folder`; null when it is refused.
    QImage picture(const QUrl& name, const QString& folder);
    // The picture in `bytes`, decoded at no more than the size `shown`;
    // null when its decoder would take more than one picture's or the
    // page's share of memory, or it cannot be read.
    QImage decodePicture(const QByteArray& bytes, const QSize& shown);
    // The largest size the page shows the picture at `name` at; 0 in a
    // direction it is shown at its own size.
    QSize shownSize(const QUrl& name);

    // A style sheet or other file the page loads, read once.
    QVariant resource(int type, const QUrl& name, const QString& folder);

    // Owned by the view's document.
    HitMarker* m_hits;
    // Owned by the view.
    PageLayoutHelper* m_layout;
    LayoutVerdict m_lastLayout;
    // The page being prepared: its load, the helper's request and the
    // view's setting it was asked at, the page, its file and the place to
    // scroll to.
    struct Pending {
        quint64 load = 0;
        quint64 request = 0;
        ViewSetting setting;
        PageContent page;
        QString path;
        QString fragment;
    };
    std::optional<Pending> m_pending;
    quint64 m_loads = 0;
    quint64 m_ending = 0;
    // Owned by the view: the line, and when it shows.
    QLabel* m_preparing;
    QTimer* m_preparingAfter;
    QUrl m_base;
    QString m_folder;
    // What the page's pictures take decoded, so far, and how many were
    // read; the bytes of the page and its other files.
    qint64 m_pictureBytes = 0;
    int m_decodes = 0;
    qint64 m_pageBytes = 0;
    // The page's pictures, by file (device and inode) and the size they
    // are decoded at, and the files refused.
    struct PictureKey {
        std::pair<quint64, quint64> file;
        QSize size;
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
        friend size_t qHash(const PictureKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.file.first, key.file.second, key.size.width(), key.size.height());
        }
    };
    QHash<PictureKey, QImage> m_pictures;
    QSet<std::pair<quint64, quint64>> m_refused;
    // The other files the page loaded, by file.
    QHash<std::pair<quint64, quint64>, QByteArray> m_resources;
    std::optional<QHash<QUrl, QSize>> m_shownSizes;
    std::function<bool(const QString&)> m_cancelLoad;
};

// The view's own check of the file `path` of the help folder `folder`,
// which LoadFile makes before it reads it (HelpFiles.h): Ok for a file it
// does not refuse by its place, its type or its size. Whether its layout
// is done in time only the helper can tell.
ReadStatus CheckViewFile(const QString& path, const QString& folder);
// The largest file the view reads at `path`, by its kind.
qint64 ViewLimit(const QString& path);

// The bytes `text` takes in UTF-8: what a page counts toward kPageLimit.
qint64 TextBytes(QStringView text);

// Registers the "HTMLViewer" kind with the window builder.
void RegisterViewKind();

} // namespace help
