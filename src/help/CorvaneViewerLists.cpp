// The contents, index and search members of the help window. Until those
// lists are built, the readers check the two book files (with their
// alerts) and the lists stay empty.
#include "help/CorvaneEngine.h"
#include "help/CorvaneViewer.h"
#include "help/HelpControls.h"
#include "platform/Controls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <pugixml.hpp>

namespace {

// Reads one book file; false after its alert. `format` names the file's
// format in the alert for a file that is not well-formed.
bool readBookFile(const QString& folder, const char* name, const char* format, pugi::xml_document& doc)
{
    const QString file = QString::fromLatin1(name);
    const QString path = QDir(folder).filePath(file);
    QFile in(path);
    if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly)) {
        CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is located in "
                                               "the help folder and that it is compatible with Corvane.")
                                    .arg(file));
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (!doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()))) {
        CorvaneGlobals::CVError(QStringLiteral("Corvane cannot read the %1 file. Please make sure that it is a valid XML "
                                               "file that is compatible with Corvane's %2 format.")
                                    .arg(file, QString::fromLatin1(format)));
        return false;
    }
    return true;
}

} // namespace

void CorvaneViewer::LoadTOC()
{
    auto doc = std::make_unique<pugi::xml_document>();
    if (!readBookFile(HelpFolder, "cvtoc.xml", "TOC", *doc)) {
        StartError = true;
        return;
    }
    tocxml = std::move(doc);
}

void CorvaneViewer::ListIndex()
{
    IndexList()->clear();
    auto doc = std::make_unique<pugi::xml_document>();
    if (!readBookFile(HelpFolder, "cvindex.xml", "Index", *doc)) {
        StartError = true;
        return;
    }
    indexml = std::move(doc);
}

void CorvaneViewer::ListTOC(const QString&) {}

QString CorvaneViewer::SearchHighlight(const QString&, const QString&)
{
    return {};
}

void CorvaneViewer::OpenSearch(const QString& term)
{
    TabSelected(2);
    SearchField()->setText(term);
}

void CorvaneViewer::GetSelectedTopic(qint64, qint64) {}

void CorvaneViewer::HelpTabs_Change(help::PagePanel*)
{
    StatusLabel()->setText(QString());
    HelpTabs()->update();
}
