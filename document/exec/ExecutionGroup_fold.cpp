// ExecutionGroup's folding: a group read from a file whose content is one input line keeps the
// line as one block (the layout is drawn in ExecutionGroup.h) and makes its paragraph and
// input when something first asks for a child.  A group of a long worksheet costs the group and
// its block (6 bytes and the line's, the usual prompt not stored: a line of up to 17 characters
// takes the allocator's smallest chunk, 32 bytes) instead of the group, the paragraph, the
// input and their slot arrays.
#include "document/exec/ExecutionGroup.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"

namespace {

// The fixed head of the block (ExecutionGroup.h draws it): where each field stands, and the
// offset of the prompt or, without one, of the text.
constexpr std::size_t kParaStyleAt = 0;
constexpr std::size_t kCharStyleAt = 2;
constexpr std::size_t kActiveAt = 4;
constexpr std::size_t kPromptedAt = 5;
constexpr std::size_t kHeadBytes = 6;
// The prompt byte: none, the prompt's text follows the head, or the prompt of nearly every
// input, "> ", which is not stored (a block of a short line then fits the allocator's
// smallest chunk).
constexpr char kNoPrompt = 0;
constexpr char kOwnPrompt = 1;
constexpr char kUsualPrompt = 2;
constexpr char kUsualPromptText[] = "> ";

// The prompt of a block (null: none) and the offset of its text.
const char* promptOf(const char* block) {
    switch (block[kPromptedAt]) {
    case kOwnPrompt: return block + kHeadBytes;
    case kUsualPrompt: return kUsualPromptText;
    default: return nullptr;
    }
}
std::size_t textOffset(const char* block) {
    return kHeadBytes + (block[kPromptedAt] == kOwnPrompt ? std::strlen(block + kHeadBytes) + 1 : 0);
}

std::int16_t readInt16(const char* at) {
    std::int16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void writeInt16(char* at, int value) {
    const auto narrow = std::int16_t(value);
    std::memcpy(at, &narrow, sizeof narrow);
}

// The paragraph of a group whose whole content is one input line as the reader makes it, and
// its input; null when the content is anything else.
const ParagraphElement* inputLineOf(const ExecutionGroup& group, const InputTextElement*& input) {
    if (group.childCount() != 1) return nullptr;
    const Element* first = group.childAt(0);
    if (!first || typeid(*first) != typeid(ParagraphElement)) return nullptr;
    const auto* paragraph = static_cast<const ParagraphElement*>(first);
    if (paragraph->isOutput() || paragraph->bookmark.length() != 0 || paragraph->fixedWidth != 0 ||
        paragraph->mark != 0 || paragraph->childCount() != 1)
        return nullptr;
    const Element* only = paragraph->childAt(0);
    if (!only || typeid(*only) != typeid(InputTextElement) || only->mark != 0) return nullptr;
    input = static_cast<const InputTextElement*>(only);
    // A text with a 0 byte inside would come back shorter: the reader never makes one, but an
    // edit might.
    if (std::strlen(input->text()) != std::size_t(input->textLength())) return nullptr;
    return paragraph;
}

}  // namespace

bool ExecutionGroup::foldInputLine() {
    if (folded() || mark != 0 || !takeInputLine()) return false;
    deleteAllChildren();
    flags |= ELEMENT_FOLDED;
    return true;
}

bool ExecutionGroup::refoldChildren() {
    if (!takeInputLine()) return false;
    flags |= ELEMENT_FOLDED;   // the base takes the children out of their slots
    return true;
}

bool ExecutionGroup::takeInputLine() {
    if (busy || sink_ || !plotSizes.empty()) return false;
    const InputTextElement* input = nullptr;
    const ParagraphElement* paragraph = inputLineOf(*this, input);
    if (!paragraph) return false;
    const char* prompt = paragraph->prompt();
    const char promptForm = !prompt                                     ? kNoPrompt
                            : std::strcmp(prompt, kUsualPromptText) == 0 ? kUsualPrompt
                                                                          : kOwnPrompt;
    const std::size_t promptBytes = promptForm == kOwnPrompt ? std::strlen(prompt) + 1 : 0;
    const std::size_t textBytes = std::size_t(input->textLength()) + 1;
    auto block = std::make_unique<char[]>(kHeadBytes + promptBytes + textBytes);
    writeInt16(block.get() + kParaStyleAt, paragraph->styleIndex);
    writeInt16(block.get() + kCharStyleAt, input->styleIndex());
    block[kActiveAt] = char(input->flag());
    block[kPromptedAt] = promptForm;
    if (promptBytes > 0) std::memcpy(block.get() + kHeadBytes, prompt, promptBytes);
    std::memcpy(block.get() + kHeadBytes + promptBytes, input->text(), textBytes);
    foldedLine_ = std::move(block);
    return true;
}

void ExecutionGroup::copyFoldedLine(const ExecutionGroup& other) {
    const char* from = other.foldedLine_.get();
    std::size_t bytes = textOffset(from);
    bytes += std::strlen(from + bytes) + 1;
    foldedLine_ = std::make_unique<char[]>(bytes);
    std::memcpy(foldedLine_.get(), from, bytes);
    flags |= ELEMENT_FOLDED;
}

void ExecutionGroup::unfoldChildren() {
    flags &= ~ELEMENT_FOLDED;   // first: what follows asks for the slots
    std::unique_ptr<char[]> block = std::move(foldedLine_);
    if (!block) return;
    const char* prompt = promptOf(block.get());
    const char* text = block.get() + textOffset(block.get());
    // The same steps as the "PARA" and "KLVTEXT" readers.
    auto paragraph = std::make_unique<ParagraphElement>(readInt16(block.get() + kParaStyleAt), nullptr);
    if (prompt) paragraph->setPrompt(prompt);
    auto input = std::make_unique<InputTextElement>(static_cast<unsigned char>(block[kActiveAt]), nullptr);
    input->setText(text);
    input->setStyleIndex(readInt16(block.get() + kCharStyleAt));
    if (!paragraph->insertChild(input.get(), nullptr, kInsertAfter)) return;
    input.release();
    appendUnfolded(paragraph.release());
}
