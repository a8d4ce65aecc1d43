#include "help/HelpView.h"

#include "platform/WindowBuilder.h"

#include "help/HelpFiles.h"
#include "help/HelpPageText.h"
#include "help/HitMarker.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QStyle>
#include <QTextBlock>
#include <QtMath>

#include <algorithm>

#include <limits>
#include <utility>

namespace help {

namespace {

constexpr int kFileNotFound = -1100;
constexpr int kUnsupportedUrl = -1002;
constexpr int kRefused = -1102;
constexpr int kTooLarge = -1103;

// The largest picture file read.
constexpr qint64 kPictureFileLimit = 8 * 1024 * 1024;
constexpr qint64 kMegabyte = 1024 * 1024;

// The decoders' own allocation limit (process-wide, in whole megabytes)
// set for one decode, and put back after it.
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes)
        : m_before(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_before); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int m_before;
};

bool isPictureSuffix(const QString& suffix)
{
    static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("gif"), QStringLiteral("bmp")};
    return pictures.contains(suffix, Qt::CaseInsensitive);
}

// The largest file of this suffix the view shows: pages and plain text
// to kPageLimit, pictures to their own limit; movies and sounds are only
// named, of any size.
qint64 viewLimit(const QString& suffix)
{
    if (isPictureSuffix(suffix))
        return kPictureFileLimit;
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return kPageLimit;
    return std::numeric_limits<qint64>::max();
}

// What a refused resource stands for: a picture of one clear pixel, an
// empty text. Never a null value nor a picture that failed to decode: the
// document would then read the raw name itself, outside every check.
QVariant placeholder(int type)
{
    if (type == QTextDocument::ImageResource) {
        QImage clear(1, 1, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        return clear;
    }
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString(QLatin1String(""));
    return QByteArray("");
}

} // namespace

HelpView::HelpView(QWidget* parent)
    : QTextBrowser(parent)
    , m_hits(new HitMarker(document()))
    , m_layout(new PageLayoutHelper(this))
    , m_preparing(new QLabel(tr("Preparing the page\u2026"), this))
    , m_preparingAfter(new QTimer(this))
{
    connect(m_layout, &PageLayoutHelper::Verdict, this, &HelpView::verdictCame);
    // A page the helper answers at once is shown without the line; one
    // that takes a while says so over the page still shown.
    m_preparing->setObjectName(QStringLiteral("PreparingLine"));
    m_preparing->setFrameShape(QFrame::Box);
    m_preparing->setMargin(3);
    m_preparing->setAutoFillBackground(true);
    m_preparing->hide();
    m_preparingAfter->setSingleShot(true);
    m_preparingAfter->setInterval(300);
    connect(m_preparingAfter, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        placePreparing();
        m_preparing->show();
        m_preparing->raise();
    });
    // The scroll bar stands whatever the page: one that came and went
    // with the page's length would change the width the page is laid out
    // to just after it had been laid out, and a long page would be laid
    // out twice (the helper, whose view stands the same, once).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Links are the help window's to decide; the view never follows one
    // by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpView::followLink);
    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this, [this](const QUrl& link) {
        if (link.isEmpty()) {
            emit StatusChanged(QString());
            return;
        }
        const QUrl target = link.isRelative() ? m_base.resolved(link) : link;
        emit StatusChanged(QStringLiteral("Open \"%1\"").arg(QString::fromUtf8(target.toEncoded())));
    });
}

void HelpView::completeLater(quint64 load, const QUrl& url)
{
    const QString text = QString::fromUtf8(url.toEncoded());
    QMetaObject::invokeMethod(
        this,
        [this, load, text] {
            const QPointer<HelpView> self(this);
            m_ending = load;
            emit DocumentComplete(text);
            if (self)
                m_ending = 0;
        },
        Qt::QueuedConnection);
}

void HelpView::reportError(quint64 load, int code, const QString& message)
{
    QMetaObject::invokeMethod(
        this,
        [this, load, code, message] {
            const QPointer<HelpView> self(this);
            m_ending = load;
            emit Error(code, message);
            if (self)
                m_ending = 0;
        },
        Qt::QueuedConnection);
}

quint64 HelpView::beginLoad()
{
    DropPending();
    return ++m_loads;
}

void HelpView::DropPending()
{
    m_pending.reset();
    m_layout->Cancel();
    m_preparingAfter->stop();
    m_preparing->hide();
}

QString HelpView::PreparingLine() const
{
    return m_preparing->isHidden() ? QString() : m_preparing->text();
}

void HelpView::placePreparing()
{
    m_preparing->adjustSize();
    const QRect area = viewport()->geometry();
    m_preparing->move(area.left() + 4, std::max(area.top(), area.bottom() - m_preparing->height() - 4));
}

void HelpView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    placePreparing();
    measureAgain();
}

void HelpView::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measureAgain();
}

void HelpView::SetFolder(const QString& folder)
{
    m_folder = folder;
}

ViewSetting HelpView::Setting() const
{
    return ViewSetting{size(), font().toString(), document()->defaultFont().toString(), m_folder, style()->name()};
}

qint64 TextBytes(QStringView text)
{
    // UTF-8's length, counted without making the copy.
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

void HelpView::Present(const PageContent& page)
{
    beginPage(page.base, page.term);
    m_pageBytes = TextBytes(page.text);
    // Into the document itself: the text browser's own setters then place
    // its cursor at the start and find where that stands on the page, which
    // lays out the first paragraph again (a page that is one paragraph,
    // twice over). The cleared document has the view at the top already.
    // Plain text so takes the document's own format, not that of wherever
    // the cursor stood (a link just clicked would be large and blue).
    if (page.plain)
        document()->setPlainText(page.text);
    else
        document()->setHtml(page.text);
}

bool HelpView::admit(const PageContent& page, const QString& path, const QString& fragment)
{
    const ViewSetting setting = Setting();
    m_pending = Pending{m_loads, m_layout->Request(page, setting), setting, page, path, fragment};
    m_preparingAfter->start();
    return true;
}

void HelpView::measureAgain()
{
    // A page is shown at the setting the helper laid it out at, or not at
    // all: one measured at another width or in other fonts could take the
    // window far longer than the helper. The newest setting wins, as a
    // newer page does: the request at the old one is dropped.
    if (!m_pending || m_pending->setting == Setting())
        return;
    m_pending->setting = Setting();
    m_pending->request = m_layout->Request(m_pending->page, m_pending->setting);
}

void HelpView::verdictCame(quint64 request, const LayoutVerdict& verdict)
{
    // Only the verdict on the request asked last: one on a page, or a
    // setting, asked for before is no verdict on what would be shown.
    if (!m_pending || m_pending->request != request)
        return;
    // A change the view was not told of as an event (its document's
    // font) is caught here, before anything is laid out.
    if (m_pending->setting != Setting()) {
        measureAgain();
        return;
    }
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    m_preparingAfter->stop();
    m_preparing->hide();
    m_lastLayout = verdict;
    if (verdict.laid) {
        Present(pending.page);
        if (!pending.fragment.isEmpty())
            scrollToAnchor(pending.fragment);
        completeLater(pending.load, pending.page.base);
        return;
    }
    // The page's own cost, told as such; the helper's trouble, told as
    // what happened to it, with what to do.
    reportError(pending.load, TooCostly(verdict.why) ? kTooLarge : kRefused, RefusalWords(verdict, pending.path));
}

void HelpView::beginPage(const QUrl& url, const QString& term)
{
    m_base = url;
    // The page shown goes first: a new base address has the document laid
    // out again whole, and the old page's layout would be paid for twice
    // (the helper, which laid out no page before this one, never pays it).
    document()->clear();
    document()->setBaseUrl(url);
    document()->setDefaultStyleSheet(QString());
    m_hits->SetTerm(term);
    m_pictureBytes = 0;
    m_decodes = 0;
    m_pageBytes = 0;
    m_pictures.clear();
    m_refused.clear();
    m_resources.clear();
    m_shownSizes.reset();
}

QSize HelpView::shownSize(const QUrl& name)
{
    if (!m_shownSizes) {
        // Read once a page: every picture of the document, at the largest
        // size it is shown (0: its own size in that direction).
        m_shownSizes.emplace();
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QTextImageFormat image = format.toImageFormat();
                const QSize size(image.hasProperty(QTextFormat::ImageWidth) ? qCeil(image.width()) : 0,
                                 image.hasProperty(QTextFormat::ImageHeight) ? qCeil(image.height()) : 0);
                const QUrl key = m_base.resolved(QUrl(image.name()));
                const auto known = m_shownSizes->constFind(key);
                if (known == m_shownSizes->constEnd()) {
                    m_shownSizes->insert(key, size);
                    continue;
                }
                // Shown at its own size somewhere: decoded whole.
                const auto larger = [](int a, int b) { return a == 0 || b == 0 ? 0 : std::max(a, b); };
                m_shownSizes->insert(key, QSize(larger(known->width(), size.width()),
                                                larger(known->height(), size.height())));
            }
    }
    return m_shownSizes->value(name);
}

QImage HelpView::picture(const QUrl& name, const QString& folder)
{
    const QString path = name.toLocalFile();
    const CheckedFile checked = InspectBookFile(path, folder, kPictureFileLimit);
    if (checked.status != ReadStatus::Ok)
        return {};
    // Decoded no larger than it is shown (for the screen's pixel ratio).
    const QSize shown = shownSize(name) * devicePixelRatioF();
    // Every name of the file ("a.png", "./a.png", "a.png?1") shown at one
    // size is one picture.
    const PictureKey key{checked.stamp.Identity(), shown};
    if (const auto known = m_pictures.constFind(key); known != m_pictures.constEnd())
        return *known;
    // A file refused once is refused at every size: the budgets only
    // fill up.
    if (m_refused.contains(key.file) || m_decodes >= kPageDecodes)
        return {};
    ++m_decodes;
    const FileBytes file = ReadBookFile(path, folder, kPictureFileLimit);
    const QImage image = file.status == ReadStatus::Ok ? decodePicture(file.bytes, shown) : QImage();
    if (image.isNull())
        m_refused.insert(key.file);
    else
        m_pictures.insert(key, image);
    return image;
}

QImage HelpView::decodePicture(const QByteArray& bytes, const QSize& shown)
{
    // What this picture may take: its own share, or what the page has left.
    const qint64 room = std::min(kPictureBytes, kPageBytes - m_pictureBytes);
    if (room < kMegabyte)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A size its header declares beyond the room is refused before any
    // decoding: some decoders (a progressive JPEG's) hold every declared
    // pixel in buffers of their own, outside the allocation limit. A
    // header may also declare less than its decoder allocates (a GIF's
    // screen, a PNG of 16-bit samples): the limit catches those.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 > room)
        return {};
    QSize size = declared;
    if (declared.isValid()) {
        if (shown.width() > 0 && shown.height() > 0)
            size = QSize(std::min(shown.width(), declared.width()), std::min(shown.height(), declared.height()));
        else if (shown.width() > 0 && shown.width() < declared.width())
            size = QSize(shown.width(),
                         std::max(1, int(qint64(declared.height()) * shown.width() / declared.width())));
        else if (shown.height() > 0 && shown.height() < declared.height())
            size = QSize(std::max(1, int(qint64(declared.width()) * shown.height() / declared.height())),
                         shown.height());
        if (size != declared)
            reader.setScaledSize(size);
    }
    QImage image;
    {
        const AllocationLimit limit(int(room / kMegabyte));
        image = reader.read();
    }
    if (image.isNull())
        return image;
    // Held in the form the screen draws from: one of a palette or of
    // fewer or more bits would be converted whole at every paint of every
    // place it is shown. The copy is held to the same room.
    const QImage::Format screen = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != screen) {
        if (qint64(image.width()) * image.height() * 4 > room)
            return {};
        image = image.convertToFormat(screen);
    }
    if (image.isNull() || image.sizeInBytes() > room)
        return {};
    m_pictureBytes += image.sizeInBytes();
    return image;
}

QString HelpView::folderFor(const QString& shown) const
{
    return m_folder.isEmpty() ? QFileInfo(shown).absolutePath() : m_folder;
}

ReadStatus CheckViewFile(const QString& path, const QString& folder)
{
    return CheckBookFile(path, folder, ViewLimit(path));
}

qint64 ViewLimit(const QString& path)
{
    return viewLimit(QFileInfo(path).suffix().toLower());
}

bool HelpView::LoadFile(const QString& path, const QString& term)
{
    return loadFile(path, term, {});
}

bool HelpView::loadFile(const QString& path, const QString& term, const QString& fragment)
{
    beginLoad();
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const bool text = suffix == QLatin1String("txt");
    const bool page = suffix == QLatin1String("htm") || suffix == QLatin1String("html");
    const QString folder = folderFor(path);
    // Movies and sounds are only named, never read.
    FileBytes file{ReadStatus::Ok, {}, {}};
    if (text || page || isPictureSuffix(suffix))
        file = ReadBookFile(path, folder, viewLimit(suffix));
    else
        file.status = CheckBookFile(path, folder, viewLimit(suffix));
    switch (file.status) {
    case ReadStatus::Ok:
        break;
    case ReadStatus::Missing:
        ReportError(kFileNotFound, QStringLiteral("The file could not be found: %1").arg(path));
        return false;
    case ReadStatus::Outside:
        ReportError(kRefused, QStringLiteral("%1 lies outside the help folder.").arg(path));
        return false;
    case ReadStatus::NotAFile:
        ReportError(kRefused, QStringLiteral("%1 is not a regular file.").arg(path));
        return false;
    case ReadStatus::TooLarge:
        ReportError(kTooLarge, QStringLiteral("The file is too large to be shown: %1").arg(path));
        return false;
    case ReadStatus::Failed:
        ReportError(kFileNotFound, QStringLiteral("The file could not be read: %1").arg(path));
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    PageContent content{text, {}, url, {}};
    if (text || page) {
        content.text = QString::fromUtf8(file.bytes);
        content.term = term;
    } else if (isPictureSuffix(suffix)) {
        content.text = QStringLiteral("<img src=\"%1\">").arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped());
    } else {
        // Movies and sounds: the view has no player; it names the file.
        content.text = QStringLiteral("<p>%1</p>").arg(info.fileName().toHtmlEscaped());
    }
    return admit(content, path, fragment);
}

bool HelpView::LoadPage(const QString& html, const QString& baseFile, const QString& term)
{
    beginLoad();
    if (TextBytes(html) > kPageLimit) {
        ReportError(kTooLarge, QStringLiteral("The page is too large to be shown: %1").arg(baseFile));
        return false;
    }
    return admit(PageContent{false, html, QUrl::fromLocalFile(QFileInfo(baseFile).absoluteFilePath()), term}, baseFile,
                 {});
}

QVariant HelpView::loadResource(int type, const QUrl& name)
{
    const QUrl target = name.isRelative() ? m_base.resolved(name) : name;
    if (!target.isLocalFile())
        return placeholder(type);
    const QString folder = folderFor(m_base.toLocalFile());
    if (type == QTextDocument::ImageResource) {
        const QImage image = picture(target, folder);
        if (image.isNull())
            return placeholder(type);
        return image;
    }
    return resource(type, target, folder);
}

QVariant HelpView::resource(int type, const QUrl& name, const QString& folder)
{
    // Each file once, whatever it is called: its bytes count once toward
    // the page's budget, and what is left of it bounds the next file read.
    // A file already read is known by the file itself before the budget
    // is asked: under another name it has been paid for.
    const QString path = name.toLocalFile();
    const CheckedFile checked = InspectBookFile(path, folder, kPageLimit);
    if (checked.status != ReadStatus::Ok)
        return placeholder(type);
    auto known = m_resources.constFind(checked.stamp.Identity());
    if (known == m_resources.constEnd()) {
        const qint64 left = kPageLimit - m_pageBytes;
        if (checked.stamp.size > left)
            return placeholder(type);
        const FileBytes file = ReadBookFile(path, folder, left);
        if (file.status != ReadStatus::Ok)
            return placeholder(type);
        m_pageBytes += file.bytes.size();
        known = m_resources.insert(file.stamp.Identity(), file.bytes);
    }
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(*known);
    return *known;
}

void HelpView::followLink(const QUrl& link)
{
    const QUrl target = link.isRelative() ? m_base.resolved(link) : link;
    // A place in the page shown: scroll there, nothing is loaded.
    if (target.isLocalFile() && target.adjusted(QUrl::RemoveFragment) == m_base.adjusted(QUrl::RemoveFragment)
        && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QString encoded = QString::fromUtf8(target.toEncoded());
    if (m_cancelLoad && m_cancelLoad(encoded))
        return;
    if (!target.isLocalFile()) {
        // No load: the page shown, or the one being prepared, stays.
        reportError(0, kUnsupportedUrl, QStringLiteral("The address cannot be shown here: %1").arg(encoded));
        return;
    }
    loadFile(target.toLocalFile(), {}, target.fragment());
}

void HelpView::keyPressEvent(QKeyEvent* event)
{
    // The window keeps the history: the view's own back and forward keys
    // would step through a history that is not the help window's.
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Forward
        || (alt && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Up))) {
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

namespace {

QList<QMetaType> viewArgs(const QString& event)
{
    const QMetaType s = QMetaType::fromType<QString>();
    if (event == QLatin1String("Error"))
        return {QMetaType::fromType<int>(), s};
    return {s};
}

} // namespace

void RegisterViewKind()
{
    platform::KindSpec s;
    s.create = [](QWidget* p) { return new HelpView(p); };
    s.apply = [](QWidget*, const QString&, const QVariant&) { return false; };
    s.bind = [](QObject* o, const QString& e, const platform::HandlerCall& call) {
        auto* v = qobject_cast<HelpView*>(o);
        if (e == QLatin1String("CancelLoad"))
            v->SetCancelLoadHook([call](const QString& url) { return call({url}); });
        else if (e == QLatin1String("DocumentComplete"))
            QObject::connect(v, &HelpView::DocumentComplete, v, [call](const QString& url) { call({url}); });
        else if (e == QLatin1String("StatusChanged"))
            QObject::connect(v, &HelpView::StatusChanged, v, [call](const QString& status) { call({status}); });
        else if (e == QLatin1String("Error"))
            QObject::connect(v, &HelpView::Error, v,
                             [call](int code, const QString& message) { call({code, message}); });
        else
            return false;
        return true;
    };
    s.eventArgs = viewArgs;
    platform::RegisterKind(QStringLiteral("HTMLViewer"), s);
}

} // namespace help
