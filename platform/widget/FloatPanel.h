#pragma once

#include "platform/widget/TavWidgetExport.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>

class QPainterPath;

/// Where a panel's arrow sits and where the panel stands against the widget it points at.
struct TAVWIDGET_EXPORT FloatPanelPlacement {
    /// The panel's window, shadow margins included, in global coordinates.
    QRect geometry;
    /// FloatPanel::PanelAbove or FloatPanel::PanelBelow.
    int side = 1;
    /// The arrow's horizontal centre inside the window.
    int arrowPosition = 0;
};

/// The arrow's place inside a window of the given width: as near to targetX (window coordinates)
/// as it can be while it stays inset + margin pixels away from both edges.
TAVWIDGET_EXPORT int floatPanelArrowPosition(int targetX, int width, int inset, int margin);

/// Places a panel of `size` next to `anchor` (both global): below it when there is room on the
/// available area, otherwise above; centred on the anchor and kept inside the area horizontally,
/// the arrow pointing at the anchor's centre. `margin` is the shadow room around the balloon.
TAVWIDGET_EXPORT FloatPanelPlacement floatPanelPlacement(const QRect& anchor, const QSize& size,
                                                         const QRect& available, int inset, int margin);

/// A floating popup: a rounded balloon with an arrow and a shadow, drawn on a translucent
/// frameless window, kept on screen, closed by Esc and by a click outside it.
///
/// Subclasses put their controls on a central widget of their own (QMainWindow::setCentralWidget);
/// the panel keeps the central widget inside the balloon through its contents margins. The look
/// comes from style sheets: backgroundColor, borderRadius, shadowSize, padding and arrowSize are
/// properties that a sheet sets with qproperty- declarations (design values already scaled).
///
/// The panel opens at its attach parent: popup(), or a click on the attach parent, shows it there
/// unless showing is disabled. GUI thread only.
class TAVWIDGET_EXPORT FloatPanel : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(int borderRadius READ borderRadius WRITE setBorderRadius)
    Q_PROPERTY(int shadowSize READ shadowSize WRITE setShadowSize)
    Q_PROPERTY(int padding READ padding WRITE setPadding)
    Q_PROPERTY(int arrowSize READ arrowSize WRITE setArrowSize)
public:
    /// How updateQSS() styles the panel.
    enum QssMode {
        /// With the panel's own sheet and the application's base look.
        QssOwnSheet = 0,
        /// Not at all: the panel takes what its parent or its subclass gives it.
        QssNone = 1,
    };
    /// Where the panel stands against the widget its arrow points at.
    enum PanelSide {
        /// Above the widget; the arrow on the panel's bottom edge, pointing down.
        PanelAbove = 0,
        /// Below the widget; the arrow on the panel's top edge, pointing up.
        PanelBelow = 1,
    };
    /// Who places the panel when it is shown.
    enum Placement {
        /// The caller or the subclass (setGeometry, setArrowSide, setArrowPosition).
        PlaceByCaller = 0,
        /// The panel itself, next to its attach parent (floatPanelPlacement).
        PlaceAtAttachParent = 1,
    };

    explicit FloatPanel(QWidget* parent = nullptr, QssMode mode = QssOwnSheet);
    ~FloatPanel() override;

    /// With false the panel does not open (popup() and clicks on the attach parent do nothing) and
    /// an open panel closes. Showing it directly with show() still works.
    void setDisplayEnable(bool enable);
    bool displayEnable() const { return mDisplayEnable; }

    /// With true neither Esc, a click outside nor the attach parent's hiding closes the panel;
    /// hideManual() and hide() still do.
    void setPreventHide(bool prevent);
    bool preventHide() const { return mPreventHide; }

    /// Closes the panel, whatever setPreventHide says.
    void hideManual();

    /// Opens the panel at its attach parent (restyled first), unless showing is disabled.
    void popup();

    /// The widget the panel opens from and points at; not owned. A click on it opens or closes the
    /// panel, and its hiding closes the panel.
    void setAttachParentWidget(QWidget* widget);
    QWidget* attachParentWidget() const { return mAttachParent; }

    /// Placement, PlaceAtAttachParent unless set.
    void setPlacementMode(int placement);
    int placementMode() const { return mPlacement; }

    /// PanelAbove or PanelBelow.
    void setArrowSide(int side);
    int arrowSide() const { return mArrowSide; }
    /// The arrow's horizontal centre inside the window; a negative value centres it.
    void setArrowPosition(int position);
    int arrowPosition() const { return mArrowPosition; }

    /// k: how far the arrow's centre keeps from the balloon's side edges (radius plus arrow size).
    int cornerInset() const { return mBorderRadius + mArrowSize; }
    /// m: the shadow room between the window's edges and the balloon.
    int edgeMargin() const { return mShadowSize; }

    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);
    int borderRadius() const { return mBorderRadius; }
    void setBorderRadius(int pixels);
    int shadowSize() const { return mShadowSize; }
    void setShadowSize(int pixels);
    int padding() const { return mPadding; }
    void setPadding(int pixels);
    int arrowSize() const { return mArrowSize; }
    void setArrowSize(int pixels);

    /// Sheets that updateQSS() applies after the panel's own one (for a library's panels that
    /// share a sheet of their own).
    void setExtraStyleFiles(const QStringList& files);
    QStringList extraStyleFiles() const { return mExtraStyleFiles; }

    /// Styles the panel for the pixel ratio under the cursor (or of the attach parent), which it
    /// keeps in mPixelRatio for overrides that size their controls right afterwards.
    virtual void updateQSS();

    void setVisible(bool visible) override;

signals:
    /// The panel was hidden, by whatever means.
    void sigPanelHidden();

protected:
    /// Called before the panel is shown (true) or hidden (false).
    virtual void beforeVisible(bool visible);
    /// Keeps the central widget inside the balloon: shadow, padding and the arrow's side.
    void updateContentMargins();
    /// The balloon with its arrow, in window coordinates.
    QPainterPath balloonPath() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The pixel ratio of the last updateQSS().
    double mPixelRatio = 1.0;

private:
    void placeAtAttachParent();
    void autoHide();

    QssMode mQssMode;
    QStringList mExtraStyleFiles;
    bool mDisplayEnable = true;
    bool mPreventHide = false;
    bool mClosedByPress = false;
    int mPlacement = PlaceAtAttachParent;
    int mArrowSide = PanelBelow;
    int mArrowPosition = -1;
    QPointer<QWidget> mAttachParent;
    QColor mBackgroundColor = Qt::white;
    int mBorderRadius = 8;
    int mShadowSize = 8;
    int mPadding = 6;
    int mArrowSize = 8;
};
