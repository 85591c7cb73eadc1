#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

namespace Plm {
class ProjectSettings;
}

namespace Ui {
class ProjectSettingsPreview;
}

namespace Ple {

// The "Preview" tab: the preview's renderer, projection and axis directions, edited in place in
// a settings object the tab does not own, with a picture of the axes. The picture's colours come
// from the style sheet (selector Ple--ProjectSettingsPreview) and it is redrawn when they change.
class ProjectSettingsPreview : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor axisXColor READ axisXColor WRITE setAxisXColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor axisYColor READ axisYColor WRITE setAxisYColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor axisZColor READ axisZColor WRITE setAxisZColor NOTIFY stylePropertyChanged)
    Q_PROPERTY(QColor axisBackground READ axisBackground WRITE setAxisBackground NOTIFY stylePropertyChanged)

public:
    ProjectSettingsPreview(QWidget* parent, Plm::ProjectSettings* settings);
    ~ProjectSettingsPreview() override;

    QColor axisXColor() const { return axisXColor_; }
    QColor axisYColor() const { return axisYColor_; }
    QColor axisZColor() const { return axisZColor_; }
    QColor axisBackground() const { return axisBackground_; }
    // Each setter signals only a change.
    void setAxisXColor(const QColor& color);
    void setAxisYColor(const QColor& color);
    void setAxisZColor(const QColor& color);
    void setAxisBackground(const QColor& color);

    // Fills every field from the settings and redraws the axes.
    void loadFromSettings();
    // Draws the axis directions of the settings into the 128 x 128 picture.
    void drawAxes();

Q_SIGNALS:
    void stylePropertyChanged();

public Q_SLOTS:
    // Each writes one setting, then reloads the tab.
    void rendererTypeActivated(int index);
    void projectionOrthoClicked(bool);
    void projectionPerspectiveClicked(bool);
    void projAngleTypeActivated(int index);
    // Stores the angle as a whole number of degrees; nothing while the tab loads.
    void projPerspAngleChanged(int degrees);
    void flippedYClicked(bool checked);
    void flippedZClicked(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setColor(QColor& member, const QColor& color);
    // Keeps the note below the groups high enough for its lines at its width.
    void fitNote();

    QColor axisXColor_{0xFF, 0x00, 0x00};
    QColor axisYColor_{0x00, 0xFF, 0x00};
    QColor axisZColor_{0x40, 0x40, 0xFF};
    QColor axisBackground_{Qt::transparent};
    Plm::ProjectSettings* settings_;
    std::unique_ptr<Ui::ProjectSettingsPreview> ui_;
    // Set while the fields are filled, so that the angle field's own signal writes nothing back.
    bool loading_ = false;
};

} // namespace Ple
