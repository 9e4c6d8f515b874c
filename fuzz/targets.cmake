# The fuzz targets: each name is fuzz/targets/<name>.cpp and has its corpus in
# fuzz/corpus/<name>/. Adding a target is its file plus one line here.
set(TOVRANA_FUZZ_TARGETS
  block_text
  equaliser_text
  html_view
  layout_expression
  library_file
  midi_file
  midi_map
  notification_reply
  options
  presets
  record_checks
  sf2_loader
  stem
  subtitle_file
  ui_document
  video_file
  zip_package
)
