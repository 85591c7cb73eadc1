#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>

#include <QObject>

#include <cstdint>
#include <memory>

class Ui_EmitterGuide;
class Ui_EmitterGuide_Size;

namespace Plm::Eg {
class MultiValue;
class Size;
} // namespace Plm::Eg

namespace Ple {

class EmitterGuide;

namespace Eg {

class MultiValue;

// The "Size" section: square or rectangular particles, their starting size, and whether a
// multiplier changes it over the particle's life.
class Size : public QObject, private boost::noncopyable {
    Q_OBJECT

public:
    Size(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm);
    ~Size() override;

    // Binds the section (null unbinds both editors and disables the group).
    void setModel(Plm::Eg::Size* model);
    // Re-reads the section; the multiplier's editor is bound anew when the change became a
    // multiplier, and unbound while there is none.
    void updateFromModel();

    Ui_EmitterGuide_Size& form() const { return *form_; }
    MultiValue& startSizeEditor() const { return *startSize_; }
    MultiValue& multiplierEditor() const { return *multiplier_; }

public Q_SLOTS:
    void squareClicked();
    void rectangleClicked();
    void changeNoneClicked();
    void changeMultiplierClicked();
    // Stored in the section; no commit, no update pass.
    void collapsed(bool state);

private:
    // The change's multiplier while the change is one, else null.
    Plm::Eg::MultiValue* multiplierValue() const;
    void bindMultiplier();
    void refreshControls();
    void setSizeType(int32_t type);
    void setChangeType(int32_t type);

    EmitterGuide* panel_;
    std::shared_ptr<Ui_EmitterGuide> panelForm_;
    std::shared_ptr<Ui_EmitterGuide_Size> form_;
    std::unique_ptr<MultiValue> startSize_;
    std::unique_ptr<MultiValue> multiplier_;
    // The change type at the last binding; none while unbound.
    boost::optional<int32_t> cachedChange_;
    Plm::Eg::Size* model_ = nullptr;
};

} // namespace Eg
} // namespace Ple
