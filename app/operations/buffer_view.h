#pragma once
// The code buffer as the operations see it, with the progress bar that stands in the place of
// the file path while a worker run goes on.
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvarex::app {

class BufferView {
 public:
  virtual ~BufferView() = default;

  [[nodiscard]] virtual std::vector<uint8_t> ReadBuffer() const = 0;
  [[nodiscard]] virtual uint32_t BufferLength() const = 0;
  // Replaces the buffer and shows where it came from, its size and checksum.
  virtual void ShowBuffer(std::span<const uint8_t> bytes, const QString& source) = 0;
  // Where the bytes came from, as ShowBuffer was told.
  [[nodiscard]] virtual QString Source() const = 0;
  // Shows the bar at 0 in place of the file path, or the file path again.
  virtual void ShowProgress(bool running) = 0;
  virtual void SetProgress(uint16_t percent) = 0;
};

}  // namespace tolvarex::app
