-- For the plain-text copy of the guide, which has no type faces: headings are underlined (= for a
-- chapter, - for a section) and the texts the host shows, commands and file names are quoted.
function Header(h)
  local text = pandoc.utils.stringify(h)
  local mark = h.level == 1 and "=" or "-"
  return pandoc.Para({pandoc.Str(text), pandoc.LineBreak(), pandoc.Str(string.rep(mark, #text))})
end

-- A text that is quoted already ('off', '...') stands as it is: quoting it again would read
-- "'off'", as if the quotes were part of what the host shows.
local function quoted(text)
  local first, last = text:sub(1, 1), text:sub(-1)
  return #text >= 2 and first == last and (first == "'" or first == '"')
end

function Code(c)
  if quoted(c.text) then return pandoc.Str(c.text) end
  return pandoc.Str('"' .. c.text .. '"')
end
