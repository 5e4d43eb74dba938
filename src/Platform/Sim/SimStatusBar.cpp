#include "Platform/Sim/SimStatusBar.h"

#include <cmath>

SimStatusItem::SimStatusItem(double length) : m_length(length) { }

SimStatusItem::~SimStatusItem()
{
    if (m_onGone) m_onGone(this);
}

void SimStatusItem::setLength(double length)
{
    m_length = length;
    record(Change::Kind::length, [&](Change& c) { c.length = length; });
}

void SimStatusItem::setImage(const StatusImage& image)
{
    m_image = image;
    record(Change::Kind::image, [&](Change& c) { c.image = image; });
}

double SimStatusItem::buttonWidth() const
{
    if (m_length == squareLength) return thickness;
    if (m_length == variableLength) return m_scriptedWidth.value_or(m_image.width());
    return m_length;
}

void SimStatusItem::setAccessibilityLabel(const QString& label)
{
    m_label = label;
    record(Change::Kind::label, [&](Change& c) { c.text = label; });
}

void SimStatusItem::setAccessibilityValue(const QString& value)
{
    m_value = value;
    record(Change::Kind::value, [&](Change& c) { c.text = value; });
}

int SimStatusItem::addToolTipRect(ToolTipProvider provider)
{
    const int tag = m_nextTag++;
    m_toolTips[tag] = std::move(provider);
    record(Change::Kind::toolTipAdded, [&](Change& c) { c.tag = tag; });
    return tag;
}

void SimStatusItem::removeToolTip(int tag)
{
    m_toolTips.erase(tag);
    record(Change::Kind::toolTipRemoved, [&](Change& c) { c.tag = tag; });
}

void SimStatusItem::setVisible(bool visible)
{
    m_visible = visible;
    record(Change::Kind::visible, [&](Change& c) { c.flag = visible; });
}

void SimStatusItem::setMenu(QMenu* menu)
{
    m_menu = menu;
    record(Change::Kind::menu, [&](Change& c) { c.flag = menu != nullptr; });
}

std::vector<int> SimStatusItem::toolTipTags() const
{
    std::vector<int> tags;
    for (const auto& entry : m_toolTips) tags.push_back(entry.first);
    return tags;
}

std::optional<QString> SimStatusItem::hover() const
{
    if (m_toolTips.empty()) return std::nullopt;
    // The newest area lies on top.
    return m_toolTips.rbegin()->second();
}

bool SimStatusItem::click(QPoint at)
{
    if (!m_menu) return false;
    m_menu->popup(at);
    return true;
}

std::unique_ptr<StatusItem> SimStatusBar::makeItem(double length)
{
    auto item = std::make_unique<SimStatusItem>(length);
    *m_last = item.get();
    // The item tells the bar when it goes, so that item() never answers a destroyed one.
    item->m_onGone = [last = std::weak_ptr<SimStatusItem*>(m_last)](SimStatusItem* gone) {
        if (auto l = last.lock(); l && *l == gone) *l = nullptr;
    };
    return item;
}

SimStatusItem* SimStatusBar::item() const { return *m_last; }
