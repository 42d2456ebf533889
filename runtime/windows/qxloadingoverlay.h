#ifndef QXLOADINGOVERLAY_H
#define QXLOADINGOVERLAY_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QPointer>

class QBoxLayout;
class QLabel;
class QMovie;
class QWidget;

// The loading indicator of a web view: an animation in a label of exactly the size asked for,
// centred in the view, shown from each load start to its finish while switched on. Belongs to the
// view.
class CVX_EXPORT QxLoadingOverlay final : public QObject
{
    Q_OBJECT
public:
    explicit QxLoadingOverlay(QWidget *view);

    // Off removes the overlay; on with an animation file builds it; on with an empty path shows
    // nothing. An unreadable file gives an overlay that never shows.
    void setLoadingVisible(bool visible, const QString &path, int width, int height);
    void loadStarted();
    void loadFinished();

    // The overlay's label, or null.
    QLabel *label() const;

private:
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_label;
    QPointer<QBoxLayout> m_layout;
    QPointer<QMovie> m_movie;
    bool m_visible = false;
};

#endif // QXLOADINGOVERLAY_H
