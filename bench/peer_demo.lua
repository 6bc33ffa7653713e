-- The Lua peer of figure 8: the demonstration's pass lines from two coroutines that pass the
-- counter as decimal text through two one-message pipes. Run as `lua5.4 peer_demo.lua`.
local out = io.stdout
-- The demonstration's own buffering of a redirected standard output.
out:setvbuf("full", 1 << 16)

-- The same figure the demonstration shows: a budget less what is held.
local budget = 4 << 20
local held = 0
local block = nil

local function memoryStep(z)
  if z % 180 == 0 then
    block = string.rep("x", 30000)
    held = 30016
  end
  if (z - 90) % 180 == 0 and z > 100 then
    block = nil
    held = 0
  end
end

local function printPass(z, withMemoryStep)
  local v = "!!!"
  out:write("\nPass number: ")
  out:write(z)
  local x = "      mem left: " .. string.format("%x", (budget - held) >> 4)
  out:write(x .. " Paragraphs.    ")
  if withMemoryStep then memoryStep(z) end
  out:write(v)
  if withMemoryStep and z % 1000 == 0 then out:write("\nStill Here !!!!") end
end

-- A pipe holds one message, the number as decimal text; a worker whose pipe is
-- empty yields to the other.
local function worker(input, output, even)
  while true do
    local text = input.text
    if text then
      input.text = nil
      local z = tonumber(text)
      printPass(z, even)
      output.text = tostring(z + 1)
    end
    coroutine.yield()
  end
end

out:write("\n\nHello World!\n\n HIT ANY KEY TO CONTINUE  \n")
local one, two = {text = "1"}, {}
local odd = coroutine.wrap(function() worker(one, two, false) end)
local evens = coroutine.wrap(function() worker(two, one, true) end)
while true do
  odd()
  evens()
end
