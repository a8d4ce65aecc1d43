#include "help/HelpView.h"

#include "platform/WindowBuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMetaObject>

namespace help {

namespace {

constexpr int kFileNotFound = -1100;
constexpr int kUnsupportedUrl = -1002;

bool isPictureSuffix(const QString& suffix)
{
    static const QStringList pictures = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("gif"), QStringLiteral("bmp")};
    return pictures.contains(suffix, Qt::CaseInsensitive);
}

QString readText(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

HelpView::HelpView(QWidget* parent)
    : QTextBrowser(parent)
{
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

void HelpView::completeLater(const QUrl& url)
{
    const QString text = QString::fromUtf8(url.toEncoded());
    QMetaObject::invokeMethod(this, [this, text] { emit DocumentComplete(text); }, Qt::QueuedConnection);
}

void HelpView::ReportError(int code, const QString& message)
{
    QMetaObject::invokeMethod(this, [this, code, message] { emit Error(code, message); }, Qt::QueuedConnection);
}

void HelpView::LoadFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        ReportError(kFileNotFound, QStringLiteral("The file could not be found: %1").arg(path));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    const QString suffix = info.suffix().toLower();
    bool ok = true;
    m_base = url;
    document()->setBaseUrl(url);
    if (suffix == QLatin1String("txt")) {
        setPlainText(readText(path, &ok));
    } else if (suffix == QLatin1String("htm") || suffix == QLatin1String("html")) {
        setHtml(readText(path, &ok));
    } else if (isPictureSuffix(suffix)) {
        setHtml(QStringLiteral("<img src=\"%1\">").arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped()));
    } else {
        // Movies and sounds: the view has no player; it names the file.
        setHtml(QStringLiteral("<p>%1</p>").arg(info.fileName().toHtmlEscaped()));
    }
    if (!ok) {
        ReportError(kFileNotFound, QStringLiteral("The file could not be read: %1").arg(path));
        return;
    }
    completeLater(url);
}

void HelpView::LoadPage(const QString& html, const QString& baseFile)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(baseFile).absoluteFilePath());
    m_base = url;
    document()->setBaseUrl(url);
    setHtml(html);
    completeLater(url);
}

QVariant HelpView::loadResource(int type, const QUrl& name)
{
    const QUrl target = name.isRelative() ? m_base.resolved(name) : name;
    if (!target.isLocalFile())
        return {};
    QFile file(target.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (type == QTextDocument::ImageResource) {
        QImage image;
        image.loadFromData(bytes);
        return image;
    }
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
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
        ReportError(kUnsupportedUrl, QStringLiteral("The address cannot be shown here: %1").arg(encoded));
        return;
    }
    LoadFile(target.toLocalFile());
    if (target.hasFragment())
        scrollToAnchor(target.fragment());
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
