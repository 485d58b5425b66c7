# The layers, lowest first: each entry names a layer (a folder of src/) and
# the layers it may use. This table is the only one: src/CMakeLists.txt links
# each layer's library with the layers it names, and scripts/check-includes
# reads it to refuse an include of any other layer's header.
#
#   run                       (one run of the viewer: checked, assembled, ended)
#   replay       demo         (a capture, or the simulator, on a pseudo-terminal)
#   control      platform     (side by side: control never calls the system)
#   screen       service      (the relay's own screen layout; what a service
#                              manager and the system journal are told)
#   report       publish      (the report of a journal: its plots and page;
#                              what goes to an MQTT broker: its URL, topics,
#                              JSON, the journal as its outbox)
#   trips        journal      capture      metrics      records
#   console      trend        (the generic text console and its terminals;
#                              the trend plots below the picture)
#   numbers      decode
#   netport                   (serial device servers: addresses, Telnet, RFC 2217)
#   link
#   sim                       (the relay simulator: its model and its stream)
#   common
set(ROCOF_LAYERS
  "common:"
  "sim: common"
  "link: common"
  "netport: link common"
  "decode: link common"
  "numbers: common"
  "console: common"
  "trend: common"
  "trips: numbers decode common"
  "journal: common"
  "report: journal common"
  "capture: link common"
  "metrics: common"
  "records: numbers common"
  "service: journal common"
  "publish: journal common"
  "screen: console trips numbers decode common"
  "control: metrics service journal screen console trend trips numbers decode netport link records publish common"
  "platform: metrics service journal console capture netport link records report publish common"
  "demo: sim common"
  "replay: platform capture link common sim"
  "run: replay demo control platform metrics service journal screen console trend trips numbers decode netport link records publish capture common sim"
)

# The layers that `layer` may use, as the table names them.
function(rocof_layer_uses layer out)
  foreach(entry IN LISTS ROCOF_LAYERS)
    if(entry MATCHES "^${layer}:(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" uses)
      separate_arguments(uses UNIX_COMMAND "${uses}")
      set(${out} ${uses} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "layer '${layer}' has no entry in src/layers.cmake")
endfunction()

# The libraries that stand for the layers named: rocof_NAME, except the
# simulator's, whose programs link its whole input and output library.
function(rocof_layer_libraries out)
  set(libraries)
  foreach(layer IN LISTS ARGN)
    if(layer STREQUAL "sim")
      list(APPEND libraries rocof_sim_io)
    else()
      list(APPEND libraries rocof_${layer})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()
