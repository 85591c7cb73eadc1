#pragma once

#include <cstdint>

// A key of a curve: a time and the values with which the curve arrives at it and leaves it.
// The type code tells the concrete class: 50 smooth, 51 corner, 52 broken.
class PlotKey {
public:
    virtual ~PlotKey() = default;
    // The value the curve reaches when it arrives at the key from the left.
    virtual float inValue() const = 0;
    // The value the curve leaves the key with to the right.
    virtual float outValue() const { return inValue(); }

    int32_t type() const { return type_; }
    float time() const { return time_; }
    void setTime(float time) { time_ = time; }

protected:
    PlotKey(int32_t type, float time)
        : type_(type)
        , time_(time)
    {
    }
    PlotKey(const PlotKey&) = default;
    PlotKey& operator=(const PlotKey&) = default;

private:
    int32_t type_;
    float time_;
};

// A key with one value on both sides.
class PlotKeyNonBroken : public PlotKey {
public:
    PlotKeyNonBroken(int32_t type, float time, float value)
        : PlotKey(type, time)
        , value_(value)
    {
    }

    float inValue() const override { return value_; }
    float outValue() const override { return value_; }
    float value() const { return value_; }
    void setValue(float value) { value_ = value; }

private:
    float value_;
};

// A key whose two Bezier handles the editing operations keep on one line.
class PlotKeySmooth : public PlotKeyNonBroken {
public:
    static constexpr int32_t TypeCode = 50;
    PlotKeySmooth(float time, float value)
        : PlotKeyNonBroken(TypeCode, time, value)
    {
    }
};

// A key whose two handles are independent.
class PlotKeyCorner : public PlotKeyNonBroken {
public:
    static constexpr int32_t TypeCode = 51;
    PlotKeyCorner(float time, float value)
        : PlotKeyNonBroken(TypeCode, time, value)
    {
    }
};

// A key at which the curve jumps from its in value to its out value.
class PlotKeyBroken : public PlotKey {
public:
    static constexpr int32_t TypeCode = 52;
    PlotKeyBroken(float time, float inValue, float outValue)
        : PlotKey(TypeCode, time)
        , in_(inValue)
        , out_(outValue)
    {
    }

    float inValue() const override { return in_; }
    float outValue() const override { return out_; }
    void setInValue(float value) { in_ = value; }
    void setOutValue(float value) { out_ = value; }

private:
    float in_;
    float out_;
};

// Sets the value of a key: both values of a broken key, the one value of any other.
void setKeyValue(PlotKey& key, float value);
