#pragma once

#include <QDBusVariant>
#include <QVariant>

namespace brimwell::desktop {

// A value read over D-Bus without the variants around it: the portal's older Read wraps it in one
// more variant than ReadOne does, and xfconf's GetProperty in one.
inline QVariant unwrap(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace brimwell::desktop
