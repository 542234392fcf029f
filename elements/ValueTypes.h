#pragma once
// Plain value records passed around the whole program.

// A point in the plane.
struct Point2
{
    double x = 0.0;
    double y = 0.0;

    Point2() = default;
    Point2(double x, double y) : x(x), y(y) {}
};

// A position; z is 0 wherever the program works in the plane.
struct Point3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Point3() = default;
    Point3(double x, double y, double z = 0.0) : x(x), y(y), z(z) {}
    Point3(const Point2& p, double z) : x(p.x), y(p.y), z(z) {}
};

// A colour: components on 0..1 in element colours, on 0..255 in palette tables.
struct ColorRGBA
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};
