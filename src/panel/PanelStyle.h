#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QPalette;
class QVBoxLayout;
class QWidget;

// The panel's type scale and text colours. Font roles are sizes relative to the application
// font, so the panel follows the desktop's font settings; the secondary and tertiary colours
// are the palette's text colour faded towards the window colour, so they follow light and dark.
namespace brimwell::panel::PanelStyle {

enum class Font { body, headline, title3, callout, caption, caption2 };
enum class Tone { primary, secondary, tertiary };

// The application font in the role's size, with `weight` (QFont::Normal keeps the role's own).
QFont font(Font role, QFont::Weight weight = QFont::Normal);

// The colour of a tone on the palette's window. Tertiary text (the notes) keeps a contrast of
// at least 4.5:1 with the window.
QColor color(const QPalette& palette, Tone tone);

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);

// A dark palette in the spirit of the desktops' dark themes, with a blue accent: for the
// rendered pictures, and for desktops that ask for dark while Qt's own palette stays light.
QPalette darkPalette();

// A wrapping or single-line label in a role and a tone. The tone is kept on the label and
// applied again by `applyTones` whenever the palette changes.
QLabel* label(Font role, Tone tone, QFont::Weight weight = QFont::Normal, bool wrap = false);
void setTone(QWidget* widget, Tone tone);

// Gives every toned widget below `root` the colour of its tone in `root`'s palette.
void applyTones(QWidget* root);

// The column of a titled figure (a limit bar, a period row) on `owner`: a first row with the
// title in the callout font, a flexible space and the figure in the title-3 font, sharing a
// baseline. The caller adds the rest of the column.
QVBoxLayout* titledColumn(QWidget* owner, int spacing, QLabel* title, QLabel* figure);
// The two labels for it.
QLabel* titleLabel();
QLabel* figureLabel();

// A thin horizontal rule.
QWidget* divider();

// The space between the two columns of a panel spread out on a short, wide screen: the panel's
// two margins, so that each column is exactly as wide as the panel's single one.
constexpr int columnGap = 28;

// The layout of a section that can spread into two columns: the returned first column on
// `owner`, and `second` beside it, which takes no room while it is empty.
QVBoxLayout* columns(QWidget* owner, int spacing, QVBoxLayout** second);
// Moves what `first` holds from `from` on into `second` (two columns), or all that `second`
// holds back to the end of `first` (one column). Moving to where things are changes nothing.
void spread(QVBoxLayout* first, QVBoxLayout* second, QWidget* from, bool two);

}  // namespace brimwell::panel::PanelStyle
