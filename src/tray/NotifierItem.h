#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

namespace brimwell::tray {

class DBusMenuExporter;

// One org.kde.StatusNotifierItem: one icon in a tray host that speaks the protocol. It has a
// bus connection of its own, since the protocol puts every item at the object path
// /StatusNotifierItem, owns the name org.kde.StatusNotifierItem-<pid>-<sequence> there, and
// exports the menu beside it at /MenuBar. The host reads the properties below and redraws on
// the New... signals. Main thread only.
class NotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<brimwell::tray::NotifierItem::Pixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(brimwell::tray::NotifierItem::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // (iiay): a square of pixels, ARGB32 in network byte order.
    struct Pixmap {
        int width = 0;
        int height = 0;
        QByteArray argb;

        static Pixmap fromImage(const QImage& image);
    };
    // (sa(iiay)ss): icon name, icons, title, description.
    struct ToolTip {
        QString iconName;
        QList<Pixmap> images;
        QString title;
        QString text;
    };

    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

    // `sequence` makes the bus name unique in this process; `id` is the item's Id.
    NotifierItem(int sequence, const QString& id, QMenu& menu);
    ~NotifierItem() override;

    // Whether the item holds its bus name and objects.
    bool exported() const { return exported_; }
    const QString& serviceName() const { return service_; }

    // Announces the item to the watcher; `done` is told whether the watcher took it.
    void registerWithWatcher(std::function<void(bool accepted)> done);

    void setTitle(const QString& title);
    void setActive(bool active);
    // The icon at the sizes given (square images of different sides).
    void setIcon(const QList<QImage>& sizes);
    void setToolTip(const QString& title, const QString& text);

    // A primary click at (x, y) on screen; (0, 0) when the host did not say where.
    std::function<void(QPoint)> activated;
    // The host asks for the menu at (x, y).
    std::function<void(QPoint)> contextMenuRequested;

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return id_; }
    QString title() const { return title_; }
    QString status() const;
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    QList<Pixmap> iconPixmap() const { return icon_; }
    ToolTip toolTip() const { return toolTip_; }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    // Middle clicks and wheel turns mean nothing to Brimwell; hosts call them all the same.
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

private:
    QString connectionName_;
    QString service_;
    QString id_;
    QString title_;
    bool active_ = true;
    bool exported_ = false;
    QList<Pixmap> icon_;
    ToolTip toolTip_;
    std::unique_ptr<DBusMenuExporter> menu_;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotifierItem::Pixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, NotifierItem::Pixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const NotifierItem::ToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, NotifierItem::ToolTip& tip);

}  // namespace brimwell::tray

Q_DECLARE_METATYPE(brimwell::tray::NotifierItem::Pixmap)
Q_DECLARE_METATYPE(brimwell::tray::NotifierItem::ToolTip)
