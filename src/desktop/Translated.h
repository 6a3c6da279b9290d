#pragma once

#include <QString>

#include "platform/Translate.h"

// The Qt side's way to the user's language: the same catalogue as platform::translate, as a
// QString. Named apart from QObject::tr, which would look in Qt's own (empty) catalogues.
namespace brimwell::desktop {

// `english` in the user's language.
inline QString translated(const char* english) {
    return QString::fromUtf8(platform::translate(english));
}

// The form of `one` or `many` that the language uses for `n`; "%1" in it takes `n` where the
// caller fills it in with QString::arg.
inline QString translatedPlural(const char* one, const char* many, unsigned long n) {
    return QString::fromUtf8(platform::translatePlural(one, many, n));
}

}  // namespace brimwell::desktop
