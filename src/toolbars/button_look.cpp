/*
 * Gives toolbars a flat look through one shared proxy style, which fills the bar background, hands
 * buttons and separators to CToolButtonDC and leaves the rest to the base style.
 * ApplyFlatButtonLook sets the style on the bar and its present children, then installs an event
 * filter that does the same for later ones. While painting, the style turns Qt's option flags into
 * the painter's state word. The indeterminate state is a dynamic property on the action, read at
 * paint time.
 */
#include "toolbars/button_look.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include "toolbars/button_look_paint.h"

namespace tw::toolbars {

namespace {

constexpr char kIndeterminate[] = "twIndeterminate";
constexpr char kLookKept[] = "twFlatLookKept";
// Room around a 16 x 16 image for the 24 x 23 buttons of the bars.
constexpr int kButtonExtraWidth = 8;
constexpr int kButtonExtraHeight = 7;
constexpr int kSeparatorExtent = 8;

// The separator class is private to Qt, so it is recognised by its meta-object name instead of a
// cast.
bool IsSeparator(const QWidget* w) {
    return w && qstrcmp(w->metaObject()->className(), "QToolBarSeparator") == 0;
}

// Buttons with a separate menu arrow or visible text are left to the base style, since the
// composed picture holds an image and no text.
bool IsBarButton(const QStyleOptionToolButton* opt, const QWidget* w) {
    if (!w || !qobject_cast<const QToolBar*>(w->parentWidget())) return false;
    if (opt->features & QStyleOptionToolButton::MenuButtonPopup) return false;
    return opt->toolButtonStyle == Qt::ToolButtonIconOnly || opt->text.isEmpty();
}

// A separator carries the wrap state when the next shown item of its bar
// starts a new row (a new column in a vertical bar).
bool SeparatorEndsRow(const QWidget* sep, bool horizontal) {
    const auto* bar = sep ? qobject_cast<const QToolBar*>(sep->parentWidget()) : nullptr;
    if (!bar) return false;
    const QList<QAction*> actions = bar->actions();
    bool after = false;
    for (QAction* a : actions) {
        QWidget* w = bar->widgetForAction(a);
        if (!after) {
            after = (w == sep);
            continue;
        }
        // The first shown item after the separator decides. QRect's bottom is inclusive: a
        // separator at top 0 with height 23 has bottom 22, so an item at top 23 is on a new row.
        if (!w || w->isHidden()) continue;
        const QRect s = sep->geometry(), n = w->geometry();
        return horizontal ? n.top() > s.bottom() : n.left() > s.right();
    }
    return false;
}

class FlatButtonStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override {
        const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
        if (cc != CC_ToolButton || !tb || !IsBarButton(tb, w)) {
            QProxyStyle::drawComplexControl(cc, opt, p, w);
            return;
        }
        unsigned state = 0;
        if (tb->state & State_Enabled) state |= kButtonEnabled;
        if (tb->state & State_On) state |= kButtonChecked;
        if (tb->state & State_Sunken) state |= kButtonPressed;
        if (tb->state & State_MouseOver) state |= kButtonHot;
        if (const auto* b = qobject_cast<const QToolButton*>(w); b && IsIndeterminate(b->defaultAction()))
            state |= kButtonIndeterminate;
        // The look embosses, shades and shifts the normal image itself.
        const QPixmap image = tb->icon.pixmap(tb->iconSize, 1.0, QIcon::Normal,
                                              (tb->state & State_On) ? QIcon::On : QIcon::Off);
        CToolButtonDC dc(tb->palette);
        // QIcon may return a pixmap smaller than asked for; with the size set, BeginButton scales
        // it up to the icon size.
        dc.SetImageSize(tb->iconSize.width(), tb->iconSize.height());
        if (dc.BeginButton(p, image, tb->rect)) {
            dc.DrawButton(state, tb->rect, true);
            dc.EndButton();
        }
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        if (pe == PE_IndicatorToolBarSeparator) {
            // The separator passes its bar as the widget; the painter knows the separator.
            const auto* sep = dynamic_cast<const QWidget*>(p->device());
            // If the painter's device is no separator widget, the widget argument stands in. When
            // that is the bar itself, SeparatorEndsRow finds no toolbar as its parent and reports
            // no wrap.
            if (!sep || !IsSeparator(sep)) sep = w;
            const bool horizontal = opt->state & State_Horizontal;
            CToolButtonDC dc(opt->palette);
            unsigned state = kButtonSeparator;
            if (SeparatorEndsRow(sep, horizontal)) state |= kButtonWrap;
            if (dc.BeginButton(p, QPixmap(), opt->rect)) {
                dc.DrawButton(state, opt->rect, horizontal);
                dc.EndButton();
            }
            return;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        if (ce == CE_ToolBar) {
            // The same palette role as the button face, so the opaque button pictures merge with
            // the bar.
            p->fillRect(opt->rect, opt->palette.color(QPalette::Button));
            return;
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

    int pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const override {
        if (pm == PM_ToolBarItemSpacing) return 0;
        if (pm == PM_ToolBarSeparatorExtent) return kSeparatorExtent;
        return QProxyStyle::pixelMetric(pm, opt, w);
    }

    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& contents,
                           const QWidget* w) const override {
        const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(opt);
        // A button without text that is not icon-only is painted flat too but keeps the base size.
        if (ct == CT_ToolButton && tb && IsBarButton(tb, w) && tb->toolButtonStyle == Qt::ToolButtonIconOnly)
            return contents + QSize(kButtonExtraWidth, kButtonExtraHeight);
        return QProxyStyle::sizeFromContents(ct, opt, contents, w);
    }
};

QStyle* TheStyle() {
    // QWidget::setStyle takes no ownership, so the application owns the style. The QPointer turns
    // null once the style is deleted, and the next call then makes a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new FlatButtonStyle;
        style->setParent(qApp);
    }
    return style;
}

bool TakesLook(const QWidget* w) {
    return qobject_cast<const QToolButton*>(w) || IsSeparator(w);
}

void Give(QWidget* w) {
    // Qt does not pass a widget's style on to its children, so each one needs its own call. The
    // comparison avoids a needless re-polish.
    if (TakesLook(w) && w->style() != TheStyle()) w->setStyle(TheStyle());
}

// Buttons and separators made after the bar get the look when first
// polished; a widget is only fully built by then.
class LookKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ChildPolished || e->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(e)->child();
            if (child->isWidgetType()) {
                auto* w = static_cast<QWidget*>(child);
                // On ChildAdded the child may still be under construction and fail the casts in
                // TakesLook. A widget that is already polished, such as one moved in from
                // elsewhere, can be handled at once.
                if (e->type() == QEvent::ChildPolished || w->testAttribute(Qt::WA_WState_Polished)) Give(w);
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

}  // namespace

void ApplyFlatButtonLook(QToolBar* bar) {
    if (!bar) return;
    bar->setStyle(TheStyle());
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) Give(w);
    // The property keeps a repeated call from adding a second filter. The keeper is a child of the
    // bar and is deleted with it.
    if (!bar->property(kLookKept).toBool()) {
        bar->setProperty(kLookKept, true);
        bar->installEventFilter(new LookKeeper(bar));
    }
}

void SetIndeterminate(QAction* action, bool on) {
    if (!action || IsIndeterminate(action) == on) return;
    action->setProperty(kIndeterminate, on);
    // Setting a dynamic property does not emit QAction::changed, so the widgets showing the action
    // are told to repaint here.
    for (QObject* o : action->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o)) w->update();
}

bool IsIndeterminate(const QAction* action) {
    return action && action->property(kIndeterminate).toBool();
}

}  // namespace tw::toolbars
