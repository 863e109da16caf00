#pragma once

#include "notification/TavNotificationExport.h"
#include "platform/widget/FloatPanel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TavIconButton;

/// A balloon that introduces a feature: a title with a close button, a description, a highlight
/// line, a don't-show-again box and accept and cancel buttons, its arrow pointing at a widget of
/// the host. The don't-show-again choice lives in the local settings store under the host's key.
///
/// The host sets the texts, the key and the anchors, calls present() and shows the panel; it hides
/// the panel on either signal, normally with dismiss(). GUI thread only.
class TAVNOTIFICATION_EXPORT TavFeatureGuidePanel : public FloatPanel {
    Q_OBJECT
public:
    explicit TavFeatureGuidePanel(QWidget* parent = nullptr);
    ~TavFeatureGuidePanel() override;

    /// Rich text: may hold <b>.
    void setTitleText(const QString& text);
    void setDescriptionText(const QString& text);
    /// A leading <b>...</b> part shows bold in the foreground colour, the rest muted.
    void setHighlightText(const QString& text);
    /// The check box's text and the settings key that remembers the choice (empty: none).
    void setNoShowText(const QString& text, const QString& key);
    void setButtonTexts(const QString& accept, const QString& cancel);
    /// The panel stands above (or below) `anchor`, its left edge at the anchor's, and its arrow
    /// points at the centre of `arrowTarget`, which also becomes the attach parent. Not owned.
    void setAnchorWidgets(QWidget* anchor, QWidget* arrowTarget);

    /// Keeps the panel open and aligns it on the next event-loop turn, unless the user chose not
    /// to see it again. It does not show the panel.
    void present();
    /// Lets the panel close, and closes it.
    void dismiss();
    /// Places the panel and its arrow at the anchors, kept inside the screen. Only while visible.
    void alignToAnchorWidgets();

signals:
    /// The accept button was pressed (after the don't-show-again choice was stored).
    void sigAccepted();
    /// The cancel button was pressed (after the don't-show-again choice was stored).
    void sigCancelled();

protected:
    void updateQSS() override;

private:
    void setupUi();
    void applyHighlightText();
    void applyCloseButtonStyle();
    bool isNoShowChecked() const;
    void storeNoShowChoice();

    QLabel* mTitle = nullptr;
    QLabel* mDescription = nullptr;
    QLabel* mHighlight = nullptr;
    TavIconButton* mCloseButton = nullptr;
    QCheckBox* mNoShow = nullptr;
    QPushButton* mAccept = nullptr;
    QPushButton* mCancel = nullptr;
    QWidget* mAnchor = nullptr;
    QWidget* mArrowTarget = nullptr;
    QString mHighlightText;
    QString mNoShowKey;
};
