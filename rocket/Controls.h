// Form controls: the input element (range and text types) and the text area.
#pragma once
#include "rocket/Core.h"

namespace Rocket {
namespace Controls {

using Core::Element;
using Core::Event;
using Core::String;

// Registers the control elements ("input", "textarea") with the factory.
void Initialise();

// A control with a name and a value kept in the attribute "value".
class ElementFormControl : public Element {
public:
    explicit ElementFormControl(const String& tag) : Element(tag) {}
    String GetName() const { return GetAttribute<String>("name", ""); }
    void SetName(const String& name) { SetAttribute("name", name); }
    virtual String GetValue() const { return GetAttribute<String>("value", ""); }
    // Sets the value from code: it never fires "change".
    virtual void SetValue(const String& value) { SetAttribute("value", value); }
    bool IsDisabled() const { return HasAttribute("disabled"); }
    void SetDisabled(bool disable);
};

// <input>: "range" is a slider from "min" to "max" (defaults 0 and 100) in
// steps of "step" (default 1); other types take typed text.
class ElementFormControlInput : public ElementFormControl {
public:
    explicit ElementFormControlInput(const String& tag) : ElementFormControl(tag) {}
    bool IsRange() const { return GetAttribute<String>("type", "text") == "range"; }
    // The slider's value (range inputs), within min .. max and on a step.
    float GetRangeValue() const { return range_value; }
    float GetMin() const { return GetAttribute<float>("min", 0.0f); }
    float GetMax() const { return GetAttribute<float>("max", 100.0f); }
    float GetStep() const { return GetAttribute<float>("step", 1.0f); }
    // The slider's position as a fraction 0 .. 1 of its bar.
    float GetBarPosition() const;
    // Text cursor position, in bytes of the value (text inputs).
    int GetCursorIndex() const { return cursor; }

    void ProcessEvent(Event& event) override;

protected:
    void OnAttributeChange(const Core::AttributeNameList& changed_attributes) override;

private:
    // Moves the slider by a user's action; fires "change" every time.
    void UserSetRange(float value);
    void SetBarFromMouse(int mouse_x);
    float Snap(float value) const;
    void StoreRangeValue(float value);

    float range_value = 0;
    int cursor = 0;
    bool dragging = false;
    bool updating = false;
};

// <textarea>: multi-line text in "value"; its markup content is the first value.
class ElementFormControlTextArea : public ElementFormControl {
public:
    explicit ElementFormControlTextArea(const String& tag) : ElementFormControl(tag) {}
    int GetCursorIndex() const { return cursor; }
    void ProcessEvent(Event& event) override;

protected:
    void OnAttributeChange(const Core::AttributeNameList& changed_attributes) override;

private:
    int cursor = 0;
};

// Text editing shared by text inputs and text areas: applies a key or text
// event to value and cursor; true when the value changed.
bool EditText(String& value, int& cursor, Event& event, bool multiline, int max_length);

}  // namespace Controls
}  // namespace Rocket
