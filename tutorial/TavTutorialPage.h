#pragma once

#include "tutorial/TavroTutorialExport.h"

#include <QWidget>

/// The base of the tutorial's pages: a widget of the dialog's design size (864 x 646 times the
/// pixel ratio) that builds its content through createPageContent(), names its own style sheet
/// and rebuilds itself when the pixel ratio changes.
class TAVROTUTORIAL_EXPORT TavTutorialPage : public QWidget {
    Q_OBJECT
public:
    explicit TavTutorialPage(QWidget* parent = nullptr);
    ~TavTutorialPage() override;

    /// Builds the page; each subclass constructor calls it once its own members are clear.
    void initPage();
    /// Resizes and rebuilds the page for a new ratio; a change below 0.01 is ignored.
    void updatePixelRatio(double ratio);
    double pixelRatio() const { return mRatio; }

    /// The page's style sheet, a resource or a development copy; empty for none.
    virtual QString pageQssFile() const;

    /// The development copy "./res/qss/<name>" when it exists in the working directory, else the
    /// resource ":/TavroTutorial/qss/<name>".
    static QString sheetPath(const QString& fileName);

protected:
    /// Builds and returns the page's content widget, or null.
    virtual QWidget* createPageContent();
    /// Rebuilds the content after a ratio change.
    virtual void updatePageContent();

    /// Throws the content away and builds it anew at the current ratio. Subclasses keep what the
    /// user chose themselves: the new content is built from their members, so it emits nothing.
    void rebuildPageContent();

    /// A design length times the ratio, cut to whole pixels.
    int scaled(double design) const { return int(design * mRatio); }

private:
    void fixPageSize();

    double mRatio;
};
