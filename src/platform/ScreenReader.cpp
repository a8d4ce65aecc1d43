#include "platform/ScreenReader.h"

#include "platform/WindowBuilder.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>

namespace platform {

QString NameFromCaption(const QString& caption)
{
    QString name = caption;
    name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    name = name.simplified();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

QStringList NameControls(const WindowBuilder& builder, const std::vector<NamedBy>& table)
{
    QStringList missing;
    for (const NamedBy& row : table) {
        auto* control = builder.Get<QWidget>(QString::fromLatin1(row.control));
        QObject* caption = *row.caption ? builder.Find(QString::fromLatin1(row.caption)) : nullptr;
        QString name = QString::fromUtf8(row.name);
        if (auto* label = qobject_cast<QLabel*>(caption)) {
            label->setBuddy(control);
            name = NameFromCaption(label->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(caption)) {
            name = NameFromCaption(group->title());
        }
        if (!control || name.isEmpty()) {
            missing << QString::fromLatin1(row.control);
            continue;
        }
        control->setAccessibleName(name);
    }
    return missing;
}

} // namespace platform
