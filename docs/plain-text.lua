-- For the plain-text copy of the guide, which has no type faces: headings are underlined (= for a
-- chapter, - for a section) and the texts the host shows, commands and file names are quoted.
function Header(h)
  local text = pandoc.utils.stringify(h)
  local mark = h.level == 1 and "=" or "-"
  return pandoc.Para({pandoc.Str(text), pandoc.LineBreak(), pandoc.Str(string.rep(mark, #text))})
end

function Code(c)
  return pandoc.Str('"' .. c.text .. '"')
end
