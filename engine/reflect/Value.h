#pragma once
// A value as the outside world writes it (scene files, scenario scripts, event-list
// arguments) or as it is read back for comparison and printing. Plain data; any thread.
#include <string>
#include <vector>

namespace eng {

class Object;

struct Value {
    enum class Kind { None, Bool, Number, Text, Vector, Reference };

    Kind kind = Kind::None;
    bool boolean = false;
    double number = 0;
    std::string text;          // Text; for enums the value's name
    std::vector<double> vec;   // Vector (2, 3 or 4 numbers; colours are 4)
    bool isColor = false;
    Object* ref = nullptr;     // Reference (nullptr: none)

    static Value none() { return {}; }
    static Value ofBool(bool b) { Value v; v.kind = Kind::Bool; v.boolean = b; return v; }
    static Value ofNumber(double n) { Value v; v.kind = Kind::Number; v.number = n; return v; }
    static Value ofEnum(int n, std::string name) { Value v = ofNumber(n); v.text = std::move(name); return v; }
    static Value ofText(std::string s) { Value v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static Value ofVector(std::vector<double> d) { Value v; v.kind = Kind::Vector; v.vec = std::move(d); return v; }
    static Value ofRef(Object* o) { Value v; v.kind = Kind::Reference; v.ref = o; return v; }
};

// How a value reads in messages and traces: numbers in shortest form, vectors as "x,y,z",
// colours as #RRGGBBAA, references by their scene path.
std::string describe(const Value& v);

} // namespace eng
