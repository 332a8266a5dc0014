@echo off
echo placeholder
