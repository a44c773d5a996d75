// Pictures of equations: MathML drawn by the web engine on a page nobody sees, returned
// as PNG bytes. Nothing is fetched while drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace html {

class MathPainter {
 public:
  virtual ~MathPainter() = default;
  // Empty when the markup draws nothing (or the engine did not answer in time).
  virtual std::vector<unsigned char> PaintPng(const std::wstring& mathml) = 0;
};

// Needs the application object; PrepareWebEngine must have run before it was made.
std::unique_ptr<MathPainter> CreateMathPainter();

}  // namespace html
