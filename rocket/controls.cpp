// Form controls: range and text inputs and the text area.
#include <algorithm>
#include <cmath>

#include "rocket/Controls.h"

namespace Rocket {
namespace Controls {

using namespace Core;

// Each instancer is registered under its tag first and then loses the reference it was created
// with. The registration has to come first, since dropping that reference could end the instancer
// before the factory was given it.
void Initialise() {
    auto add = [](const char* tag, ElementInstancer* instancer) {
        Factory::RegisterElementInstancer(tag, instancer);
        instancer->RemoveReference();
    };
    add("input", new ElementInstancerGeneric<ElementFormControlInput>());
    add("textarea", new ElementInstancerGeneric<ElementFormControlTextArea>());
}

void ElementFormControl::SetDisabled(bool disable) {
    // The state is the presence of the attribute, so enabling removes it instead of storing a
    // false value. Enabling a control that was not disabled removes nothing and so raises no
    // attribute notification.
    if (disable)
        SetAttribute("disabled", "");
    else
        RemoveAttribute("disabled");
}

namespace {

// Counts characters by skipping UTF-8 continuation bytes, which have the form 10xxxxxx. For C3 A9,
// the first byte masks to C0 and counts, the second masks to 80 and does not, giving one
// character.
size_t utf8length(const String& s) {
    size_t count = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) count++;
    return count;
}

// Byte positions of the character boundaries before and after at.
int previousboundary(const String& s, int at) {
    if (at <= 0) return 0;
    // Steps back one byte, then on over continuation bytes to a lead byte. In the three bytes 61
    // C3 A9, starting at 3 goes to 2, a continuation byte, and stops at 1.
    at--;
    while (at > 0 && (static_cast<unsigned char>(s[size_t(at)]) & 0xC0) == 0x80) at--;
    return at;
}

int nextboundary(const String& s, int at) {
    int n = int(s.size());
    if (at >= n) return n;
    // Mirror of previousboundary: from 1 in 61 C3 A9 it passes the continuation byte at 2 and
    // stops at 3, the end of the text.
    at++;
    while (at < n && (static_cast<unsigned char>(s[size_t(at)]) & 0xC0) == 0x80) at++;
    return at;
}

// Encodes one code point in one to three bytes; EditText keeps larger codes and surrogates out.
// 0xE9 takes the second branch and gives C3 A9, 0x20AC takes the third and gives E2 82 AC.
String utf8(uint32_t cp) {
    String out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

}  // namespace

// Returns true only when the text changed, which is what callers use to decide on storing the
// value and sending "change". Cursor moves return false but still update cursor. The cursor counts
// bytes, while max_length counts characters and a negative one means no limit.
bool EditText(String& value, int& cursor, Event& event, bool multiline, int max_length) {
    cursor = std::clamp(cursor, 0, int(value.size()));
    const String& type = event.GetType();
    if (type == "keydown") {
        switch (event.GetParameter<int>("key_identifier", 0)) {
        case Input::KI_BACK: {
            if (cursor == 0) return false;
            int from = previousboundary(value, cursor);
            value.erase(size_t(from), size_t(cursor - from));
            cursor = from;
            return true;
        }
        case Input::KI_DELETE: {
            if (cursor >= int(value.size())) return false;
            int to = nextboundary(value, cursor);
            // The cursor stays where it is, because the text after the erased character closes up
            // to it.
            value.erase(size_t(cursor), size_t(to - cursor));
            return true;
        }
        case Input::KI_LEFT: cursor = previousboundary(value, cursor); return false;
        case Input::KI_RIGHT: cursor = nextboundary(value, cursor); return false;
        case Input::KI_HOME: cursor = 0; return false;
        case Input::KI_END: cursor = int(value.size()); return false;
        case Input::KI_RETURN:
        case Input::KI_NUMPADENTER:
            // Return is refused in single-line fields, and a line break counts as one character
            // towards the limit.
            if (!multiline || (max_length >= 0 && int(utf8length(value)) >= max_length)) return false;
            value.insert(size_t(cursor), "\n");
            cursor++;
            return true;
        default: return false;
        }
    }
    if (type == "textinput") {
        int code = event.GetParameter<int>("data", 0);
        // Control codes are refused here, line feed among them, so a Return key that also arrives
        // as text does not add a second line break. Surrogates and codes above 0xFFFF are outside
        // what utf8 can encode.
        if (code < 32 || code == 127 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (max_length >= 0 && int(utf8length(value)) >= max_length) return false;
        String c = utf8(uint32_t(code));
        value.insert(size_t(cursor), c);
        // Advances by the encoded size and not by one, to keep the cursor on a character boundary.
        cursor += int(c.size());
        return true;
    }
    return false;
}

// Maps the value to a fraction of the range: 50 within 0 to 200 gives 0.25. An empty or reversed
// range gives 0 and avoids dividing by zero.
float ElementFormControlInput::GetBarPosition() const {
    float lo = GetMin(), hi = GetMax();
    if (hi <= lo) return 0;
    return (range_value - lo) / (hi - lo);
}

// The value kept within min .. max and on the step grid from min.
float ElementFormControlInput::Snap(float value) const {
    float lo = GetMin(), hi = GetMax(), step = GetStep();
    // std::clamp needs its lower bound not to exceed the upper one, so a reversed range collapses
    // to min.
    if (hi < lo) hi = lo;
    if (!std::isfinite(value)) value = lo;
    value = std::clamp(value, lo, hi);
    if (step > 0) {
        // With min 10, max 25 and step 4, a value of 20 is 2.5 steps, rounds to 3 and becomes 22.
        // A value of 24 rounds to 4 steps, or 26, and the second clamp brings it back to 25, so
        // max can be reached off the grid.
        double steps = std::round(double(value - lo) / double(step));
        value = float(double(lo) + steps * double(step));
        value = std::clamp(value, lo, hi);
    }
    return value;
}

void ElementFormControlInput::StoreRangeValue(float value) {
    range_value = value;
    // SetAttribute calls OnAttributeChange before it returns; the flag stops that call from
    // reading the value back and snapping it again.
    updating = true;
    SetAttribute("value", value);
    updating = false;
}

void ElementFormControlInput::OnAttributeChange(const AttributeNameList& changed) {
    ElementFormControl::OnAttributeChange(changed);
    if (updating) return;
    if (IsRange()) {
        // A value set from code (or new limits) moves the bar without a "change".
        if (changed.count("value") || changed.count("min") || changed.count("max") || changed.count("step") ||
            changed.count("type"))
            range_value = Snap(GetAttribute<float>("value", GetMin()));
    } else if (changed.count("value")) {
        // Text set from code puts the cursor at its end, in bytes. Typed text does not get here
        // because updating is set, otherwise typing in the middle would throw the cursor to the
        // end.
        cursor = int(GetAttribute<String>("value", "").size());
    }
}

// Route for keyboard and mouse input. Listeners receive the snapped value that was stored, not the
// one asked for.
void ElementFormControlInput::UserSetRange(float value) {
    StoreRangeValue(Snap(value));
    Dictionary parameters;
    parameters.Set("value", range_value);
    DispatchEvent("change", parameters, false);
}

void ElementFormControlInput::SetBarFromMouse(int mouse_x) {
    float at = GetAbsoluteOffset(Box::CONTENT).x;
    float width = GetBox().GetSize(Box::CONTENT).x;
    if (width <= 0) return;
    // A pointer at 150 over content starting at 100 and 200 wide gives 0.25. Clamping makes
    // positions beyond either end select that end of the range.
    float fraction = std::clamp((float(mouse_x) - at) / width, 0.0f, 1.0f);
    UserSetRange(GetMin() + fraction * (GetMax() - GetMin()));
}

void ElementFormControlInput::ProcessEvent(Event& event) {
    ElementFormControl::ProcessEvent(event);
    // Events bubbling up from child elements are ignored, so typing or pressing there does not
    // edit this control.
    if (event.GetTargetElement() != this || IsDisabled()) return;
    const String& type = event.GetType();
    if (IsRange()) {
        if (type == "keydown") {
            int key = event.GetParameter<int>("key_identifier", 0);
            if (key == Input::KI_LEFT || key == Input::KI_UP) UserSetRange(range_value - GetStep());
            if (key == Input::KI_RIGHT || key == Input::KI_DOWN) UserSetRange(range_value + GetStep());
        } else if (type == "mousedown" && event.GetParameter<int>("button", -1) == 0) {
            // The press also moves the bar to the pointer at once, before the first mouse move.
            dragging = true;
            SetBarFromMouse(event.GetParameter<int>("mouse_x", 0));
        } else if (type == "mousemove" && dragging) {
            SetBarFromMouse(event.GetParameter<int>("mouse_x", 0));
        } else if (type == "mouseup" || type == "mouseout" || type == "blur") {
            dragging = false;
        }
        return;
    }
    if (type != "keydown" && type != "textinput") return;
    String value = GetValue();
    // The member cursor is passed by reference, so arrow keys take effect even though this returns
    // without storing anything.
    if (!EditText(value, cursor, event, false, GetAttribute<int>("maxlength", -1))) return;
    updating = true;
    SetAttribute("value", value);
    updating = false;
    Dictionary parameters;
    parameters.Set("value", value);
    DispatchEvent("change", parameters, false);
}

void ElementFormControlTextArea::OnAttributeChange(const AttributeNameList& changed) {
    ElementFormControl::OnAttributeChange(changed);
    if (changed.count("value")) cursor = int(GetAttribute<String>("value", "").size());
}

void ElementFormControlTextArea::ProcessEvent(Event& event) {
    ElementFormControl::ProcessEvent(event);
    if (event.GetTargetElement() != this || IsDisabled()) return;
    if (event.GetType() != "keydown" && event.GetType() != "textinput") return;
    String value = GetValue();
    // A copy is edited because SetAttribute runs OnAttributeChange, which moves the cursor member
    // to the end of the text. Typing x after "ab" in "abc" makes at 3, the member briefly becomes
    // 4, and the later assignment puts 3 back.
    int at = cursor;
    if (!EditText(value, at, event, true, GetAttribute<int>("maxlength", -1))) {
        cursor = at;
        return;
    }
    SetAttribute("value", value);
    // Restored before the event goes out, so a listener that sets a new value keeps the cursor
    // position that this brings.
    cursor = at;
    Dictionary parameters;
    parameters.Set("value", value);
    DispatchEvent("change", parameters, false);
}

}  // namespace Controls
}  // namespace Rocket
