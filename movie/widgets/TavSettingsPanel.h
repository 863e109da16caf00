#pragma once

#include "movie/TavMovieExport.h"
#include "platform/widget/FloatPanel.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QGridLayout;
class QLayout;
class QListWidget;
class QVBoxLayout;

/// The base of the recorder's settings panels: a floating panel styled with the recorder controls'
/// sheet, whose controls stand on one layout, restyled by one of three rules (grid, box, list) each
/// time the panel is restyled.
class TAVMOVIE_EXPORT TavSettingsPanel : public FloatPanel {
    Q_OBJECT
public:
    explicit TavSettingsPanel(QWidget* parent);

    /// Styles the panel, then gives its layout the spacing and margins, or its list the size, of
    /// the panel's pixel ratio.
    void updateQSS() override;

protected:
    /// A central widget with a grid (grid rule).
    QGridLayout* useGrid();
    /// A central widget with a vertical box (box rule).
    QVBoxLayout* useBox();
    /// A further row of a box panel whose spacing follows the ratio.
    void addSpacedRow(QBoxLayout* row);
    /// The list rule for a list; wider adds the spacing to its width.
    void useList(QListWidget* list, bool wider);

private:
    QLayout* mLayout = nullptr; ///< the grid or the box
    QList<QBoxLayout*> mSpacedRows;
    QListWidget* mList = nullptr;
    bool mWider = false;
};

/// A panel that offers one value of a short list. Each row shows a text and keeps its value under
/// Qt::UserRole; a click writes nothing itself: it hands the value to the chosen function and closes.
class TAVMOVIE_EXPORT TavListPanel : public TavSettingsPanel {
    Q_OBJECT
public:
    using Rows = QList<QPair<QString, QVariant>>;
    enum Layout {
        /// The list is the central widget.
        ListOnly,
        /// The list in a box with margins 0, below an optional description label.
        ListInBox,
    };

    /// The first row whose value equals current becomes the current row; none when none does.
    TavListPanel(QWidget* parent, const QString& listName, const Rows& rows, const QVariant& current,
                 bool centred, Layout layout, std::function<void(const QVariant&)> chosen,
                 const QString& description = QString(), bool wider = false);

private:
    QListWidget* mList;
};

/// A panel that offers one of a few values as radio buttons below a title, on a grid; the button
/// group's ids are the values.
class TAVMOVIE_EXPORT TavRadioPanel : public TavSettingsPanel {
    Q_OBJECT
public:
    /// The radio whose id equals current is checked; none when none has it.
    TavRadioPanel(QAbstractButton* button, const QString& title, const QStringList& choices, int current);
    QButtonGroup* buttonGroup() const { return mGroup; }

private:
    QButtonGroup* mGroup;
};
