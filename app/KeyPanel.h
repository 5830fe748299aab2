#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

namespace velkaro {

// One on-screen piano key: a flat panel with a two-pixel bevel (raised at
// rest, lowered while pressed) and its PC key centred as a bold caption.
// Tag is the virtual-key code of that PC key.
class KeyPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(bool raised READ isRaised WRITE setRaised)

public:
    static constexpr int kBevelWidth = 2;
    static const QColor kCream;  // clCream: 255, 251, 240

    explicit KeyPanel(QWidget* parent = nullptr);

    int tag() const { return tag_; }
    void setTag(int vk) { tag_ = vk; }

    QString caption() const { return caption_; }
    void setCaption(const QString& text);

    QColor color() const { return color_; }
    QColor captionColor() const { return captionColor_; }
    void setColors(const QColor& face, const QColor& caption);

    bool isRaised() const { return raised_; }
    // Raised (at rest) or lowered (pressed). Setting the state it already
    // has does nothing, so calling it on every pass of the loop costs no
    // repaint.
    void setRaised(bool raised);

signals:
    // Any mouse button pressed or released on the key. The release reaches
    // the key that was pressed even when the pointer has left it.
    void mouseDown(KeyPanel* panel);
    void mouseUp(KeyPanel* panel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int tag_ = 0;
    QString caption_;
    QColor color_ = kCream;
    QColor captionColor_ = Qt::black;
    bool raised_ = true;
};

}  // namespace velkaro
